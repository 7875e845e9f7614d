/*
 * Decides how many speakers a set of embeddings holds and labels them by spectral clustering. The
 * input size picks the route in cluster: the smallest inputs use the full affinity as the graph,
 * larger ones a dense neighbour graph, and the longest a sparse one built from blocks. For few
 * embeddings the count comes from enhancedSpeakerCount, which adds artificial speakers, estimates
 * and subtracts them again; that count takes precedence over the one NMESC finds on the real data.
 */
#include "loftdiarize/clustering/SpeakerClustering.h"

#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/LaplacianClustering.h"
#include "loftdiarize/clustering/SparseAffinity.h"
#include "loftdiarize/Log.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace loftdiarize {

// The synthetic rows come first and the real ones last: 3 speakers of 10 samples and 20 embeddings
// give rows 0 to 29 synthetic and 30 to 49 real.
Matrix addSyntheticSpeakers(const Matrix& embeddings, int samplesPerSpeaker, int syntheticSpeakers, float sigma,
                            uint32_t seed)
{
    const Eigen::Index n = embeddings.rows();
    const Eigen::Index d = embeddings.cols();
    Eigen::VectorXf sd = Eigen::VectorXf::Zero(d);
    // The deviation divides by n - 1, so a single embedding keeps sd at zero and its synthetic
    // samples equal their centres.
    if (n > 1) {
        const Eigen::RowVectorXf mean = embeddings.colwise().mean();
        sd = ((embeddings.rowwise() - mean).array().square().colwise().sum() / float(n - 1)).sqrt().transpose();
    }
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const Eigen::Index s = samplesPerSpeaker;
    Matrix out(Eigen::Index(syntheticSpeakers) * s + n, d);
    for (int b = 0; b < syntheticSpeakers; ++b) {
        // One random centre per synthetic speaker, shared by all of its samples.
        Eigen::RowVectorXf centre(d);
        for (Eigen::Index j = 0; j < d; ++j)
            centre(j) = float(normal(generator));
        const Matrix g = centre.replicate(s, 1);
        Matrix z(d, s);
        for (Eigen::Index j = 0; j < d; ++j)
            for (Eigen::Index i = 0; i < s; ++i)
                z(j, i) = float(normal(generator));
        for (Eigen::Index i = 0; i < s; ++i) {
            // Dividing by the sample's largest draw bounds the noise in dimension j by sigma *
            // sd(j): with sigma 50 and sd 0.02 it stays within 1 of the centre.
            const float mz = d > 0 ? z.col(i).cwiseAbs().maxCoeff() : 1.0f;
            for (Eigen::Index j = 0; j < d; ++j)
                out(b * s + i, j) = g(i, j) + sigma * sd(j) * z(j, i) / mz;
        }
    }
    out.bottomRows(n) = embeddings;
    return out;
}

int32_t enhancedSpeakerCount(const Matrix& embeddings, int trials, int syntheticSpeakers, int samplesPerSpeaker,
                             float sigma)
{
    const int n = int(embeddings.rows());
    std::vector<int32_t> counts;
    for (int t = 0; t < trials; ++t) {
        // A fresh seed per trial gives each estimate different synthetic speakers to work with.
        const Matrix x = addSyntheticSpeakers(embeddings, samplesPerSpeaker, syntheticSpeakers, sigma, drawSeed());
        const Matrix a = cosineAffinityMatrix(x);
        NMESC search(a, n, 0.15f, true, -1, true, 10, -1.0f, false, false, workerCount());
        counts.push_back(search.estimate().first);
    }
    const int32_t m = modeOf(counts);
    // With 3 synthetic speakers, m = 5 gives 2, and 4 or less gives 1. The result is at least 1,
    // so cluster can use -1 for "not run".
    return m - syntheticSpeakers >= 2 ? m - syntheticSpeakers : 1;
}

std::vector<int32_t> SpeakerClustering::cluster(const Matrix& embeddings, int maxSpeakers, int sparseVolume,
                                                int enhancedLimit, float maxPRatio, float fixedThreshold,
                                                bool useSubsampling, int firstTrial) const
{
    const Eigen::Index n = embeddings.rows();
    // A single embedding also gets an empty result, not one label 0.
    if (n <= 1)
        return {};
    // Taking the larger limit guarantees an enhanced count whenever n is at most minEmbeddings,
    // the case in which no NMESC search runs below.
    const int32_t enhanced
        = n <= std::max(enhancedLimit, minEmbeddings) ? enhancedSpeakerCount(embeddings, 5, 3, 10, 50.0f) : -1;
    const auto onlyOneSpeaker = [n] {
        log(LOFTDIARIZE_LOG_WARNING, "Only one speaker detected. Clustering not necessary, skipping.");
        return std::vector<int32_t>(size_t(n), 0);
    };
    if (n > std::max<Eigen::Index>(denseRows, minEmbeddings)) {
        // Long inputs: similarities only in blocks of rows, the graph sparse.
        const CosineRows affinity(embeddings, workerCount());
        const int r = useSubsampling ? subsampleFactor(n, matrixSizeCap) : 1;
        // Subsampling is switched off in the search because sampled(r) has already thinned the
        // matrix.
        NMESC search(affinity.sampled(r), maxSpeakers, maxPRatio, false, matrixSizeCap, sparseSearch, sparseVolume,
                     fixedThreshold, majorityVote, parallel, workerCount());
        const auto [count, p] = search.estimate();
        const int32_t k = enhanced > 0 ? enhanced : count;
        if (k == 1)
            return onlyOneSpeaker();
        // p was found on every r-th row, so it is scaled back to the full graph: p = 5 with r = 4
        // asks for 20 neighbours.
        return spectralClustering(SpectralParams{k, firstTrial, 1}, sparseAffinityGraph(affinity, p * r));
    }
    const Matrix a = cosineAffinityMatrix(embeddings);
    Matrix graph;
    int32_t count = 0;
    if (n > minEmbeddings) {
        // Here the search receives the full matrix and the subsampling flag, and its p is used
        // without a factor.
        NMESC search(a, maxSpeakers, maxPRatio, useSubsampling, matrixSizeCap, sparseSearch, sparseVolume,
                     fixedThreshold, majorityVote, parallel, workerCount());
        const auto [estimatedCount, p] = search.estimate();
        count = estimatedCount;
        graph = affinityGraph(a, p, workerCount());
    } else {
        // The affinities themselves serve as edge weights, and count stays 0, which is never used
        // because enhanced is positive here.
        graph = a;
    }
    // The estimate is used as it is: lowering counts of three or more by one would merge
    // two of the speakers of every recording with three or more voices.
    const int32_t k = enhanced > 0 ? enhanced : count;
    if (k == 1)
        return onlyOneSpeaker();
    return spectralClustering(SpectralParams{k, firstTrial, 1}, graph);
}

} // namespace loftdiarize
