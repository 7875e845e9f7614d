#pragma once

#include "loftdiarize/clustering/Affinity.h"
#include "loftdiarize/clustering/SparseAffinity.h"

namespace loftdiarize {

// Laplacians of at most this many rows are decomposed in full; the full solve of such a
// matrix takes well under a second.
constexpr int32_t kFullDecompositionRows = 1024;

struct EigenPairs {
    Eigen::VectorXf values; // ascending
    Matrix vectors; // one column per value
};

// The `count` smallest eigenvalues of the graph Laplacian of a symmetric affinity (a sparse one
// given by its upper triangle) and their eigenvectors. Up to `fullDecompositionRows` rows through the full symmetric solver on the
// dense matrix. Larger graphs: each connected component contributes the eigenvalue 0 with its
// scaled indicator vector (the largest components first), and the rest come from a restarted
// Lanczos iteration on the shifted Laplacian with those directions projected out. Its products
// with the graph run in chunks fixed by the graph on `workers` threads and are summed in chunk
// order, so the result does not depend on the worker count. An iteration that does not converge falls back to
// the full decomposition when the graph is small enough to hold dense, and throws otherwise.
EigenPairs smallestLaplacianEigenpairs(const SparseGraph& affinity, int count, unsigned workers,
                                       int32_t fullDecompositionRows = kFullDecompositionRows);
EigenPairs smallestLaplacianEigenpairs(const Matrix& affinity, int count, unsigned workers,
                                       int32_t fullDecompositionRows = kFullDecompositionRows);

} // namespace loftdiarize
