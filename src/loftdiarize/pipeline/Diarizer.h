#pragma once

#include "loftdiarize/clustering/ClusteringStrategy.h"
#include "loftdiarize/pipeline/DiarizerConfig.h"
#include "loftdiarize/pipeline/EmbeddingModel.h"
#include "loftdiarize/pipeline/Segments.h"
#include "loftdiarize/pipeline/VoiceActivityDetector.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace loftdiarize {

// Regions in seconds to sample positions, each product truncated toward zero.
std::vector<timestamp_t> secondsToSamples(const std::vector<timestamp_t>& regions, int32_t sampleRate);

// The library's central object behind a diarizer handle.
class Diarizer {
public:
    explicit Diarizer(const DiarizerConfig& config);
    ~Diarizer();

    // Speech regions in sample positions; needs VAD_OR_SEG "VAD".
    std::vector<timestamp_t> detectSpeech(const std::vector<float>& samples);
    // Speaker segments in seconds, labelled "1", "2", ... or by profile names.
    std::vector<SpeakerSegment> diarizeSamples(const std::vector<float>& samples);
    // Saves cluster (numbered as in the last result) of the last diarization as a profile.
    void saveSpeaker(int32_t cluster, const std::string& name);
    // Where later diarizations and saves read and write profiles ("" for none).
    void setSpeakerProfilesDir(const std::string& folder) { config_.SPEAKER_PROFILES_DIR = folder; }

    std::vector<float> readWav(const char* path) const;
    bool writeWav(const char* path, const std::vector<float>& samples) const;

    const DiarizerConfig& config() const { return config_; }
    const std::vector<std::vector<float>>& lastEmbeddings() const { return lastEmbeddings_; }
    const std::vector<int32_t>& lastLabels() const { return lastLabels_; }
    bool hasVoiceActivityDetector() const { return bool(vad_); }
    bool hasEmbeddingModel() const { return bool(embeddingModel_); }

private:
    DiarizerConfig config_;
    std::unique_ptr<VoiceActivityDetector> vad_;
    std::unique_ptr<EmbeddingModel> embeddingModel_;
    std::unique_ptr<ClusteringStrategy> clustering_;
    std::vector<std::vector<float>> lastEmbeddings_;
    std::vector<int32_t> lastLabels_;
};

} // namespace loftdiarize
