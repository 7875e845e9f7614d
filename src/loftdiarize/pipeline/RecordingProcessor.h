#pragma once

#include "loftdiarize/pipeline/EmbeddingModel.h"
#include "loftdiarize/pipeline/VoiceActivityDetector.h"

#include <cstdint>
#include <vector>

namespace loftdiarize {

struct EmbeddingWindow {
    int32_t start = 0;
    int32_t end = 0;
    bool operator==(const EmbeddingWindow& o) const { return start == o.start && end == o.end; }
};

struct RegionFeatures {
    int32_t start = 0;
    int32_t end = 0;
    FeatureMatrix features;
};

// Embeddings and the windows they came from, paired by position.
struct RecordingEmbeddings {
    std::vector<std::vector<float>> embeddings;
    std::vector<EmbeddingWindow> windows;
};

// Cuts speech regions into overlapping windows and embeds them in batches.
class RecordingProcessor {
public:
    // Pieces each region's samples are framed in, independent of the worker count so that
    // the features do not depend on the machine.
    static constexpr int kFeaturePieces = 8;

    RecordingProcessor(const EmbeddingModel& model, int batchSize, int sampleRate, float windowLength, float overlap,
                       float minRegionLength);

    // Windows that gather no feature frames are left out of both lists.
    RecordingEmbeddings processRecording(const std::vector<float>& samples, const std::vector<timestamp_t>& regions);

    FeatureMatrix windowFeatures(const EmbeddingWindow& window) const;
    const std::vector<RegionFeatures>& regions() const { return regions_; }
    // Sizes of the batches the last call sent, in the order they were sent.
    const std::vector<size_t>& lastBatchSizes() const { return batchSizes_; }

    static std::vector<std::vector<EmbeddingWindow>> splitWindows(const std::vector<EmbeddingWindow>& pending,
                                                                  int batchSize);
    static FeatureMatrix computeRegionFeatures(const std::vector<float>& samples, int32_t start, int32_t end);

private:
    const EmbeddingModel& model_;
    int32_t sampleRate_;
    float windowLength_;
    float overlap_;
    int32_t batchSize_;
    float minRegionLength_;
    std::vector<RegionFeatures> regions_;
    std::vector<size_t> batchSizes_;
};

} // namespace loftdiarize
