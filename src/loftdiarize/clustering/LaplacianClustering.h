#pragma once

#include "loftdiarize/clustering/Affinity.h"
#include "loftdiarize/clustering/Eigensolver.h"

#include <random>

namespace loftdiarize {

struct SpectralParams {
    int32_t nClusters = 2;
    int32_t firstTrial = 1; // also the stopping threshold of its k-means run
    int32_t trialCount = 1;
    // Larger graphs take only the eigenvectors the embedding needs (smallestLaplacianEigenpairs).
    int32_t fullDecompositionRows = kFullDecompositionRows;
};

std::vector<int32_t> spectralClustering(const SpectralParams& params, const Matrix& affinity);
std::vector<int32_t> spectralClustering(const SpectralParams& params, const SparseGraph& affinity);
// The eigenvectors of the k smallest eigenvalues of the graph Laplacian, one column each.
Matrix spectralEmbedding(const Matrix& affinity, int k, int32_t fullDecompositionRows = kFullDecompositionRows);
Matrix spectralEmbedding(const SparseGraph& affinity, int k, int32_t fullDecompositionRows = kFullDecompositionRows);
std::pair<Eigen::VectorXf, Matrix> symmetricEigenDecomposition(const Matrix& laplacian);
std::vector<int32_t> kMeans(const Matrix& x, int k, int maxIterations, uint32_t seed, double threshold);
std::pair<Matrix, std::vector<int32_t>> kMeansPlusPlus(const Matrix& x, int k, uint32_t seed, int localTrials);
float centreShift(const Matrix& current, const Matrix& previous);
IntMatrix stackLabelRows(const std::vector<std::vector<int32_t>>& rows);
// Uniform integer in [lo, hi] by masked rejection on the generator's 32-bit outputs.
int64_t uniformIndex(std::mt19937& generator, int64_t lo, int64_t hi);

} // namespace loftdiarize
