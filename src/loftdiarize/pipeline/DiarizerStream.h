#pragma once

#include "loftdiarize/clustering/OnlineClusterer.h"
#include "loftdiarize/pipeline/DiarizerConfig.h"
#include "loftdiarize/pipeline/RecordingProcessor.h"
#include "loftdiarize/pipeline/SegmentModel.h"
#include "loftdiarize/pipeline/Segments.h"

#include <deque>
#include <memory>

namespace loftdiarize {

struct StreamHistoryEntry {
    float start = 0;
    float end = 0;
    std::vector<float> embedding;
    std::string labelText;
    int32_t label = 0;
};

struct StreamChunk {
    std::vector<SpeakerSegment> segments;
    std::vector<std::vector<float>> embeddings;
    std::vector<EmbeddingWindow> windows;
    std::vector<int32_t> labels;
};

// Labels speakers of audio pushed piece by piece: overlapping chunks, online clustering,
// and one resolved time line of the whole stream (labels from "0").
class DiarizerStream {
public:
    DiarizerStream(const DiarizerConfig& config, int32_t maxSpeakers, float chunkSeconds, float stepSeconds);
    // For tests: models supplied by the caller.
    DiarizerStream(const DiarizerConfig& config, int32_t maxSpeakers, float chunkSeconds, float stepSeconds,
                   std::unique_ptr<SegmentModel> segmentModel, std::unique_ptr<EmbeddingModel> embeddingModel);

    std::vector<SpeakerSegment> push(const std::vector<float>& samples);
    std::vector<SpeakerSegment> flush();
    void saveSpeaker(int32_t cluster, const std::string& name);

    const std::vector<StreamHistoryEntry>& history() const { return history_; }
    size_t bufferedSamples() const { return buffer_.size(); }
    float streamTime() const { return streamTime_; }
    int32_t labelledCount() const { return labelledCount_; }
    size_t chunksProcessed() const { return chunksProcessed_; }
    const std::vector<int32_t>& finalLabels() const { return finalLabels_; }

    std::vector<SpeakerSegment> resolveOverlaps(const std::deque<SpeakerSegment>& queue) const;
    static std::string dominantLabel(const std::deque<SpeakerSegment>& queue, float from, float to);

private:
    static constexpr int32_t kHistorySize = 100;
    StreamChunk processChunk(const std::vector<float>& chunk);
    void initialise(const DiarizerConfig& config);

    int32_t sampleRate_;
    float chunkSeconds_;
    float stepSeconds_;
    int32_t maxSpeakers_;
    size_t chunkSamples_;
    size_t stepSamples_;
    std::string profilesDir_;
    std::vector<float> buffer_;
    std::unique_ptr<EmbeddingModel> embeddingModel_;
    std::unique_ptr<RecordingProcessor> processor_;
    std::unique_ptr<SegmentModel> segmentModel_;
    std::unique_ptr<OnlineClusterer> onlineClusterer_;
    int32_t labelledCount_ = 0;
    float streamTime_ = 0;
    std::deque<SpeakerSegment> output_;
    std::vector<StreamHistoryEntry> history_;
    std::vector<std::vector<float>> finalEmbeddings_;
    std::vector<int32_t> finalLabels_;
    int32_t minSpeakerProfileHits_;
    size_t chunksProcessed_ = 0;
    // Every window labelled so far with its global index: the clusterer always sees the
    // stream's sequence from its buffer start on, so labels keep their meaning across chunks.
    std::vector<std::vector<float>> labelledEmbeddings_;
    std::vector<int32_t> labelledIndexes_;
    int32_t embeddingBatchSize_;
    float windowLength_;
    float overlap_;
};

} // namespace loftdiarize
