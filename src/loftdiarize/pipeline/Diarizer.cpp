/*
 * Turns a recording into labelled speaker segments. Speech regions come from the voice-activity
 * detector or the segmentation model, the processor cuts them into windows with embeddings, and
 * clustering gives each window a speaker number. The numbered windows then become segments in
 * seconds, which are merged, filtered and matched against speaker profiles. The last embeddings
 * and labels stay in the object, so saveSpeaker() works on the result of an earlier
 * diarizeSamples().
 */
#include "loftdiarize/pipeline/Diarizer.h"

#include "loftdiarize/pipeline/RecordingProcessor.h"
#include "loftdiarize/pipeline/Segmentation.h"
#include "loftdiarize/pipeline/SpeakerProfiles.h"
#include "loftdiarize/pipeline/WavIO.h"
#include "loftdiarize/Log.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace loftdiarize {

// Cuts fractions off instead of rounding: at 16000 Hz, 0.12345 s is 1975.2 samples and becomes
// 1975.
std::vector<timestamp_t> secondsToSamples(const std::vector<timestamp_t>& regions, int32_t sampleRate)
{
    std::vector<timestamp_t> out;
    out.reserve(regions.size());
    for (const timestamp_t& r : regions)
        out.emplace_back(std::trunc(r.start * double(sampleRate)), std::trunc(double(sampleRate) * r.end));
    return out;
}

Diarizer::Diarizer(const DiarizerConfig& config)
    : config_(config)
{
    if (config_.VAD_OR_SEG == "VAD")
        vad_ = std::make_unique<VoiceActivityDetector>(config_.VAD_MODEL_PATH, config_.SAMPLE_RATE,
                                                       config_.VAD_WINDOW_SIZE_MS, config_.VAD_MIN_SILENCE_DURATION_MS,
                                                       config_.VAD_MIN_SPEECH_DURATION_MS, config_.VAD_THRESHOLD,
                                                       std::numeric_limits<float>::infinity());
    // Without an embedding model both pointers stay null; speech detection still works, while
    // diarizeSamples() and saveSpeaker() throw.
    if (!config_.EMBEDDING_MODEL_PATH.empty()) {
        embeddingModel_ = std::make_unique<EmbeddingModel>(config_.EMBEDDING_MODEL_PATH);
        clustering_ = makeClusteringStrategy(config_.CLUSTERING_TYPE);
    }
}

Diarizer::~Diarizer() = default;

std::vector<timestamp_t> Diarizer::detectSpeech(const std::vector<float>& samples)
{
    if (config_.VAD_OR_SEG != "VAD" || !vad_)
        throw std::invalid_argument("VAD model not loaded, SEG specified in loftdiarize config");
    return vad_->process(samples);
}

std::vector<SpeakerSegment> Diarizer::diarizeSamples(const std::vector<float>& samples)
{
    const bool useVad = config_.VAD_OR_SEG == "VAD";
    if (!useVad && config_.VAD_OR_SEG != "SEG")
        throw std::invalid_argument("VAD_OR_SEG must be either VAD or SEG");
    if (!embeddingModel_ || !clustering_)
        throw std::invalid_argument("EMBEDDING_MODEL_PATH is empty: this diarizer only detects speech");

    std::vector<timestamp_t> regions;
    if (useVad) {
        regions = vad_->process(samples);
    } else {
        // The segmentation model reports seconds; converting here gives the processor sample
        // positions from either source.
        regions = secondsToSamples(segmentSpeech(samples, config_.SEGMENTATION_MODEL_PATH), config_.SAMPLE_RATE);
    }
    RecordingProcessor processor(*embeddingModel_, config_.EMBEDDING_BATCH_SIZE, config_.SAMPLE_RATE,
                                 config_.EMBEDDING_WINDOW_LENGTH, config_.EMBEDDING_OVERLAP_PERIOD, 0.255f);
    RecordingEmbeddings result = processor.processRecording(samples, regions);
    lastEmbeddings_ = result.embeddings;

    std::vector<int32_t> labels;
    // Below six windows clustering is skipped and all share label 0, which the loop below turns
    // into speaker 1.
    if (result.windows.size() >= 6) {
        labels = clustering_->cluster(result.embeddings);
    } else {
        log(LOFTDIARIZE_LOG_WARNING,
            "Skipping clustering, assuming single speaker, not enough embeddings extracted. embs < 6.");
        labels.assign(result.windows.size(), 0);
    }
    // Shifts the labels to start at 1 before they are stored, so the number passed to
    // saveSpeaker() matches the one in the segments.
    for (int32_t& label : labels)
        label += 1;
    lastLabels_ = labels;
    if (labels.empty() || result.windows.empty())
        return {};

    std::vector<SpeakerSegment> segments = labelSegments(labels, result.windows);
    // Must precede the next two steps, whose limits are in seconds. Merging comes before dropping,
    // so the length test sees joined segments, not their short pieces.
    segments = segmentsToSeconds(segments, float(config_.SAMPLE_RATE));
    segments = mergeSameSpeakerSegments(segments, config_.SILENCE_TOLERANCE);
    segments = dropShortSegments(segments, double(config_.MIN_SEGMENT_LENGTH));
    // Receives the labels and embeddings of all windows, including those whose segments were
    // dropped above.
    segments = identifySpeakers(segments, result.embeddings, labels, config_.MIN_SPEAKER_PROFILE_HITS,
                                config_.SPEAKER_PROFILES_DIR);
    return segments;
}

void Diarizer::saveSpeaker(int32_t cluster, const std::string& name)
{
    if (!embeddingModel_)
        throw std::invalid_argument("EMBEDDING_MODEL_PATH is empty: no speaker can be saved");
    saveSpeakerProfile(config_.SPEAKER_PROFILES_DIR, lastEmbeddings_, lastLabels_, cluster, name);
}

std::vector<float> Diarizer::readWav(const char* path) const
{
    return readWavFile(path);
}

bool Diarizer::writeWav(const char* path, const std::vector<float>& samples) const
{
    return writeWavFile(path, samples, config_.SAMPLE_RATE, 1);
}

} // namespace loftdiarize
