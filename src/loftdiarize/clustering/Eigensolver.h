#pragma once

#include "loftdiarize/clustering/Affinity.h"

namespace loftdiarize {

// Laplacians of at most this many rows are decomposed in full; the full solve of such a
// matrix takes well under a second.
constexpr int32_t kFullDecompositionRows = 1024;

struct EigenPairs {
    Eigen::VectorXf values; // ascending
    Matrix vectors;         // one column per value
};

// The `count` smallest eigenvalues of graphLaplacian(affinity) and their eigenvectors, for a
// symmetric affinity. Up to `fullDecompositionRows` rows through the full symmetric solver;
// larger graphs through a block Krylov iteration (full reorthogonalisation, Rayleigh-Ritz
// extraction) that only needs products with the affinity. Those products run in fixed row
// chunks on `workers` threads, so the result does not depend on the worker count. When the
// iteration does not converge the full solver answers instead.
EigenPairs smallestLaplacianEigenpairs(const Matrix& affinity, int count, unsigned workers,
                                       int32_t fullDecompositionRows = kFullDecompositionRows);

} // namespace loftdiarize
