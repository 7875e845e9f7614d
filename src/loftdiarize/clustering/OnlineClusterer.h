#pragma once

#include "loftdiarize/clustering/Affinity.h"

#include <utility>
#include <vector>

namespace loftdiarize {

struct MergeCandidates {
    bool isUpdate = false;
    int32_t new_emb_n = 0;
    Matrix pre_embs;
    std::vector<int32_t> pre_clus_labels;
};

// Speaker labels for a growing sequence of embeddings, consistent from step to step.
class OnlineClusterer {
public:
    OnlineClusterer(int32_t maxSpeakers, float maxPRatio, float enhancedLimit, float fixedThreshold,
                    int32_t sparseVolume, int32_t historySize, int32_t currentN, int32_t countWindow,
                    int32_t framesPerSpeaker, int32_t pRefreshInterval, int32_t pRefreshLimit, int32_t pWindow);

    // embeddings: the rows of segments segmentIndexes (global, ascending); frameIndex: the
    // number of segments labelled before this step.
    std::vector<int32_t> clusterStep(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes,
                                     int32_t frameIndex);

    std::pair<Matrix, bool> embeddingsToCluster(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes);
    std::pair<int32_t, Matrix> estimateSpeakerCount(const Matrix& affinity, int32_t frameIndex, Eigen::Index rows);
    std::pair<int32_t, int32_t> eigengapEstimate(const Matrix& affinity, int32_t frameIndex);
    int32_t voteSpeakerCount(int32_t count);
    // The p votes rescaled to a matrix of `rows` rows, each within [2, maxPRatio x rows].
    std::vector<int32_t> scaledPVotes(int32_t rows) const;
    // The smallest neighbour count from p on whose graph of the affinity is connected.
    static int32_t connectedNeighbourCount(const Matrix& affinity, int32_t p);
    std::vector<int32_t> matchLabels(const std::vector<int32_t>& labels, bool addNew);

    std::pair<Matrix, bool> reduceHistory(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes);
    MergeCandidates collectMergeCandidates(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes);
    Matrix currentBuffer(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes) const;

    bool onlineMode() const { return onlineMode_; }
    int32_t bufferStart() const { return bufferStart_; }
    int32_t segmentsSeen() const { return segmentsSeen_; }
    const Matrix& historyEmbeddings() const { return historyEmbeddings_; }
    const std::vector<int32_t>& historyLabels() const { return historyLabels_; }
    const std::vector<int32_t>& fullLabels() const { return fullLabels_; }
    void setFullLabels(std::vector<int32_t> labels) { fullLabels_ = std::move(labels); }
    const std::vector<int32_t>& countVotes() const { return countVotes_; }
    const std::vector<int32_t>& pVotes() const { return pVotes_; }
    void setVotes(std::vector<int32_t> counts, std::vector<int32_t> ps)
    {
        countVotes_ = std::move(counts);
        pVotes_ = std::move(ps);
        pVoteRows_.assign(pVotes_.size(), 0);
        searched_ = true;
    }
    int32_t minPerCluster() const { return minPerCluster_; }

private:
    int32_t maxSpeakers_;
    float maxPRatio_;
    float enhancedLimit_;
    float fixedThreshold_;
    int32_t sparseVolume_;
    int32_t historySize_;
    int32_t currentN_;
    int32_t countWindow_;
    int32_t framesPerSpeaker_;
    int32_t pRefreshInterval_;
    int32_t pRefreshLimit_;
    int32_t pWindow_;

    std::vector<int32_t> countVotes_{1};
    std::vector<int32_t> pVotes_{2};
    std::vector<int32_t> pVoteRows_{0}; // rows of the matrix each p was found on; 0: unscaled
    bool searched_ = false;
    int32_t previousFrame_ = -1; // frame index of the previous scored step
    static constexpr int32_t kMinP = 2;
    bool onlineMode_ = false;
    int32_t segmentsSeen_ = 0;
    int32_t minPerCluster_;
    int32_t bufferStart_ = 0;
    Matrix historyEmbeddings_;
    std::vector<int32_t> historyLabels_;
    std::vector<int32_t> fullLabels_;
};

std::vector<int32_t> mergeQuantities(int32_t numToBeRemoved, const std::vector<int32_t>& preClusLabels,
                                     int32_t minPerCluster);
// Per label, how many embeddings to remove so that the kept counts come out level: the
// speakers with the most removable embeddings give up theirs first.
std::vector<int32_t> distributeRemovals(const std::vector<int32_t>& removable, int32_t keep, int32_t speakerCount);
std::pair<Matrix, std::vector<int32_t>> reduceSpeaker(const Matrix& preEmbs, int32_t speaker, int32_t mergeQuantity,
                                                      const std::vector<int32_t>& preClusLabels);
std::vector<int32_t> indicesOfLabel(const std::vector<int32_t>& labels, int32_t label);
std::pair<std::vector<int32_t>, std::vector<int32_t>> closestEmbeddings(const Matrix& affinity, int32_t nClosest);
std::pair<Matrix, std::vector<int32_t>> mergeEmbeddings(const std::vector<int32_t>& selected, const Matrix& embNdx,
                                                        const std::vector<int32_t>& preClusterLabels);

} // namespace loftdiarize
