#pragma once

#include "loftdiarize/clustering/SpeakerClustering.h"

#include <any>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace loftdiarize {

// Turns one embedding per analysis window into one label per window, numbered from 0.
class ClusteringStrategy {
public:
    virtual ~ClusteringStrategy() = default;
    virtual std::vector<int32_t> cluster(const Embeddings& embeddings) = 0;
    virtual std::vector<int32_t> getLabels() const = 0;
};

// Centroid-linkage agglomerative clustering; the threshold only decides the target count.
class AHCClustering : public ClusteringStrategy {
public:
    AHCClustering(int32_t minClusterSize, int32_t minClusters, int32_t maxClusters, double threshold);
    std::vector<int32_t> cluster(const Embeddings& embeddings) override;
    std::vector<int32_t> getLabels() const override { return labels_; }
    double threshold() const { return threshold_; }
    int32_t minClusterSize() const { return minClusterSize_; }

private:
    std::vector<int32_t> labels_;
    double threshold_;
    int32_t minClusterSize_;
    int32_t minClusters_;
    int32_t maxClusters_;
};

class NMESCClustering : public ClusteringStrategy {
public:
    NMESCClustering(int32_t matrixSizeCap, int32_t minEmbeddings, int32_t maxSpeakers, float maxPRatio,
                    bool useSubsampling, bool sparseSearch, int32_t sparseVolume, bool majorityVote,
                    int32_t enhancedLimit, int32_t firstTrial, bool parallel);
    std::vector<int32_t> cluster(const Embeddings& embeddings) override;
    std::vector<int32_t> getLabels() const override { return labels_; }

private:
    std::vector<int32_t> labels_;
    int32_t matrixSizeCap_;
    int32_t minEmbeddings_;
    int32_t maxSpeakers_;
    float maxPRatio_;
    bool useSubsampling_;
    bool sparseSearch_;
    int32_t sparseVolume_;
    bool majorityVote_;
    int32_t enhancedLimit_;
    int32_t firstTrial_;
    bool parallel_;
    std::any clusterer_;
};

// "AHC" or "NMESC", exactly; anything else throws "Invalid clustering type".
std::unique_ptr<ClusteringStrategy> makeClusteringStrategy(const std::string& type);

// One merge step of a linkage: the two ids (smaller first), the distance, the size.
using LinkageRow = std::array<double, 4>;
// Centroid linkage of the condensed distances of n observations.
std::vector<LinkageRow> centroidLinkage(const std::vector<double>& condensed, int64_t n);
// Flat clusters (labels from 0) keeping every subtree whose largest merge value is at most cutoff.
std::vector<int32_t> flatClusters(const std::vector<LinkageRow>& linkage, int64_t n, double cutoff);

} // namespace loftdiarize
