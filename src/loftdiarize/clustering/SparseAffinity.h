#pragma once

#include "loftdiarize/clustering/Affinity.h"

#include <Eigen/SparseCore>

namespace loftdiarize {

// The upper triangle, diagonal included, of a symmetric graph that holds only its edges.
using SparseGraph = Eigen::SparseMatrix<float, Eigen::RowMajor, int32_t>;

// The self cosine similarities of a set of embeddings, produced in blocks of rows when asked
// instead of held whole: memory grows with the rows, not with their square. They are those of
// cosineAffinityMatrix before its min-max scaling, which keeps the order of the entries; the
// neighbour graphs only use that order.
class CosineRows {
public:
    // Throws std::invalid_argument for embeddings with an infinite value or one that is not a number.
    CosineRows(const Matrix& embeddings, unsigned workers);

    Eigen::Index rows() const { return unit_.rows(); }
    unsigned workers() const { return workers_; }
    // Rows [start, start + count) and columns [firstColumn, rows) of the similarities, the
    // entries (i, i) set to 1.
    Matrix block(Eigen::Index start, Eigen::Index count, Eigen::Index firstColumn = 0) const;
    // The entries (r i, r j), i, j < rows / r: what NMESC's subsampling keeps of the matrix.
    Matrix sampled(int r) const;
    // Rows per block: about a megabyte of similarities.
    Eigen::Index blockRows() const;

private:
    Matrix unit_; // rows divided by their norm plus epsilon, as cosineSimilarityMatrix does
    unsigned workers_ = 1;
};

// The upper triangle of affinityGraph(A, p): edge (i, j) when j is among the p largest entries
// of row i or i among those of row j (ties to the larger column), weight 1. Each row's p-th
// entry is found first; the edges then come from a second look at the upper triangle, so the
// p neighbours of a row are never listed. Rows go block by block on the pool; the graph does
// not depend on the worker count.
SparseGraph sparseAffinityGraph(const CosineRows& similarities, int p);

// The upper triangle of a symmetric dense matrix without its zeros, and the whole matrix back.
SparseGraph toSparseGraph(const Matrix& dense);
Matrix toDenseMatrix(const SparseGraph& graph);

} // namespace loftdiarize
