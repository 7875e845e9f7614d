/*
 * Connects the NMESC strategy to SpeakerClustering and maps a type name to a strategy with preset
 * settings. A cluster() call converts the embeddings to a matrix, runs the driver built in the
 * constructor and stores the labels for getLabels(), so a new run replaces the previous result.
 */
#include "loftdiarize/clustering/ClusteringStrategy.h"

#include <stdexcept>

namespace loftdiarize {

NMESCClustering::NMESCClustering(int32_t matrixSizeCap, int32_t minEmbeddings, int32_t maxSpeakers, float maxPRatio,
                                 bool useSubsampling, bool sparseSearch, int32_t sparseVolume, bool majorityVote,
                                 int32_t enhancedLimit, int32_t firstTrial, bool parallel)
    : matrixSizeCap_(matrixSizeCap)
    , minEmbeddings_(minEmbeddings)
    , maxSpeakers_(maxSpeakers)
    , maxPRatio_(maxPRatio)
    , useSubsampling_(useSubsampling)
    , sparseSearch_(sparseSearch)
    , sparseVolume_(sparseVolume)
    , majorityVote_(majorityVote)
    , enhancedLimit_(enhancedLimit)
    , firstTrial_(firstTrial)
    , parallel_(parallel)
    , clusterer_(SpeakerClustering{minEmbeddings, matrixSizeCap, sparseSearch, parallel, majorityVote})
{
}

std::vector<int32_t> NMESCClustering::cluster(const Embeddings& embeddings)
{
    const Matrix matrix = toEigenMatrix(embeddings);
    // Casting to a const reference avoids copying the driver. The type must match what the
    // constructor stored, or any_cast throws std::bad_any_cast.
    const auto& driver = std::any_cast<const SpeakerClustering&>(clusterer_);
    std::vector<int32_t> labels = driver.cluster(matrix, maxSpeakers_, sparseVolume_, enhancedLimit_, maxPRatio_, -1.0f,
                                                 useSubsampling_, firstTrial_);
    // Stored only after the driver returns, so an exception leaves the earlier labels in place.
    labels_ = labels;
    return labels;
}

std::unique_ptr<ClusteringStrategy> makeClusteringStrategy(const std::string& type)
{
    if (type == "AHC")
        return std::make_unique<AHCClustering>(12, 1, 10, 0.7045654963945799);
    if (type == "NMESC")
        return std::make_unique<NMESCClustering>(512, 6, 8, 0.25f, true, true, 30, true, 80, 1, true);
    throw std::invalid_argument("Invalid clustering type");
}

} // namespace loftdiarize
