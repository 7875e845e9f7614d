#pragma once

#include "loftdiarize/clustering/Affinity.h"

namespace loftdiarize {

// Offline NMESC driver: speaker count (synthetic-speaker estimate for small inputs,
// NMESC above), p-neighbour graph and spectral clustering. The labels do not depend on the
// worker count.
struct SpeakerClustering {
    int32_t minEmbeddings = 6;
    int32_t matrixSizeCap = 512;
    bool sparseSearch = true;
    bool parallel = true;
    bool majorityVote = true;
    // Inputs of more rows never hold the affinity whole: it is computed in blocks of rows, the
    // speaker count searched on its subsampled entries and the neighbour graph kept sparse.
    int32_t denseRows = 1024;

    std::vector<int32_t> cluster(const Matrix& embeddings, int maxSpeakers, int sparseVolume, int enhancedLimit,
                                 float maxPRatio, float fixedThreshold, bool useSubsampling, int firstTrial) const;
};

int32_t enhancedSpeakerCount(const Matrix& embeddings, int trials, int syntheticSpeakers, int samplesPerSpeaker,
                             float sigma);
Matrix addSyntheticSpeakers(const Matrix& embeddings, int samplesPerSpeaker, int syntheticSpeakers, float sigma,
                            uint32_t seed);

} // namespace loftdiarize
