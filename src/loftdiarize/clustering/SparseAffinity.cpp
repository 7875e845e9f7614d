/*
 * Builds the nearest-neighbour graph of a set of embeddings while holding only blocks of their
 * similarity matrix. CosineRows normalises the rows once, and its const methods then multiply out
 * the part asked for, so several workers can share one object. sparseAffinityGraph goes over the
 * blocks to find a threshold per row, then to count the edges of each row, then to write their
 * columns. Each pass reads the finished results of the one before, so the order is fixed. The last
 * two functions convert between this upper-triangle form and a full dense matrix.
 */
#include "loftdiarize/clustering/SparseAffinity.h"

#include "loftdiarize/clustering/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>

namespace loftdiarize {

namespace {
// Runs body(start, count) over [0, rows) in blocks of `block` rows, on a pool when there are
// several blocks and workers. Every block writes only the results of its own rows.
template <typename Body> void forEachBlock(Eigen::Index rows, Eigen::Index block, unsigned workers, const Body& body)
{
    if (workers > 1 && rows > block) {
        ThreadPool pool(workers);
        std::vector<std::future<void>> done;
        for (Eigen::Index start = 0; start < rows; start += block)
            done.push_back(
                pool.enqueue([&body, rows, block](Eigen::Index s) { body(s, std::min(block, rows - s)); }, start));
        // get() waits for a block and rethrows here what its body threw, so a failed block reaches
        // the caller.
        for (auto& f : done)
            f.get();
    } else {
        for (Eigen::Index start = 0; start < rows; start += block)
            body(start, std::min(block, rows - start));
    }
}

// The p-th entry of a row in the order (value, column), greatest first: the row keeps the
// entries at or above it.
struct Threshold {
    // These defaults keep every finite entry, which is what sparseAffinityGraph relies on when p
    // covers whole rows and no thresholds are computed.
    float value = -std::numeric_limits<float>::infinity();
    int32_t column = 0;

    // With value 0.8 and column 5, an entry of 0.8 is kept in column 7 but not in column 3.
    bool keeps(float v, int32_t c) const { return v > value || (v == value && c >= column); }
};
} // namespace

CosineRows::CosineRows(const Matrix& embeddings, unsigned workers)
    : unit_(embeddings)
    , workers_(std::max(1u, workers))
{
    // A value that is not a number would leave the neighbour ranking without an order.
    if (!unit_.allFinite())
        throw std::invalid_argument("Embeddings must be finite numbers");
    // The epsilon leaves an all-zero row at zero instead of dividing by zero. It also makes a row
    // of norm 1 slightly shorter, about 0.99965, which is why the diagonals are set to 1
    // explicitly later.
    for (Eigen::Index i = 0; i < unit_.rows(); ++i)
        unit_.row(i) /= (std::sqrt(unit_.row(i).squaredNorm()) + 3.5e-4f);
}

Eigen::Index CosineRows::blockRows() const
{
    // Up to 1024 rows give blocks of 256, 4096 rows give 64, and from 32768 rows on the block
    // stays at 8, so its size then grows with the row count.
    return std::clamp<Eigen::Index>((Eigen::Index(1) << 18) / std::max<Eigen::Index>(rows(), 1), 8, 256);
}

Matrix CosineRows::block(Eigen::Index start, Eigen::Index count, Eigen::Index firstColumn) const
{
    const Eigen::Index columns = rows() - firstColumn;
    Matrix s = unit_.middleRows(start, count) * unit_.bottomRows(columns).transpose();
    // Columns of s are counted from firstColumn, so a diagonal entry is shifted by it, and rows
    // before firstColumn have none in this block.
    for (Eigen::Index i = 0; i < count; ++i)
        if (start + i >= firstColumn)
            s(i, start + i - firstColumn) = 1.0f;
    return s;
}

Matrix CosineRows::sampled(int r) const
{
    r = std::max(r, 1);
    // The division drops the remainder: 10 rows with r = 3 give rows 0, 3 and 6, and row 9 is left
    // out.
    const Eigen::Index m = rows() / r;
    Matrix picked(m, unit_.cols());
    for (Eigen::Index i = 0; i < m; ++i)
        picked.row(i) = unit_.row(i * r);
    Matrix s = picked * picked.transpose();
    for (Eigen::Index i = 0; i < m; ++i)
        s(i, i) = 1.0f;
    return s;
}

SparseGraph sparseAffinityGraph(const CosineRows& similarities, int p)
{
    const Eigen::Index n = similarities.rows();
    // A p of zero or less gives a graph without edges, and one of n or more connects all pairs.
    const Eigen::Index keep = std::clamp<Eigen::Index>(p, 0, n);
    const Eigen::Index blockRows = similarities.blockRows();
    SparseGraph graph(n, n);
    if (keep == 0 || n == 0)
        return graph;

    std::vector<Threshold> thresholds(static_cast<size_t>(n));
    if (keep < n) {
        forEachBlock(n, blockRows, similarities.workers(), [&](Eigen::Index start, Eigen::Index count) {
            const Matrix s = similarities.block(start, count);
            std::vector<float> values(static_cast<size_t>(n));
            std::vector<int32_t> ties;
            for (Eigen::Index i = 0; i < count; ++i) {
                for (Eigen::Index k = 0; k < n; ++k)
                    values[size_t(k)] = s(i, k);
                // Only the place of the p-th greatest value is needed, so a partial ordering is
                // enough. It scrambles the copy, while s keeps the columns for the tie search
                // below.
                std::nth_element(values.begin(), values.begin() + (keep - 1), values.end(), std::greater<float>());
                const float value = values[size_t(keep - 1)];
                // Entries equal to the p-th value fill the remaining places from the largest column down.
                Eigen::Index above = 0;
                ties.clear();
                for (Eigen::Index k = 0; k < n; ++k) {
                    if (s(i, k) > value)
                        ++above;
                    else if (s(i, k) == value)
                        ties.push_back(int32_t(k));
                }
                // At most keep - 1 entries lie above the value, so at least one place is left for
                // ties. For the row 0.9, 0.5, 0.5, 0.5 and keep = 3, above is 1 and the ties are
                // columns 1, 2, 3; two places remain, so the threshold column is 2.
                const size_t fromTies = size_t(keep - above);
                thresholds[size_t(start + i)] = {value, ties[ties.size() - fromTies]};
            }
        });
    }

    // The products of one pair can differ in the last bit between the passes and between (i, j)
    // and (j, i); that can only move entries that sit exactly at a row's threshold.
    const auto rowEdges = [&](Eigen::Index start, Eigen::Index count, int32_t* columns, int64_t* counts) {
        const Matrix s = similarities.block(start, count, start);
        for (Eigen::Index i = 0; i < count; ++i) {
            const Eigen::Index row = start + i;
            const Threshold& own = thresholds[size_t(row)];
            int64_t written = 0;
            for (Eigen::Index j = row; j < n; ++j) {
                const float v = s(i, j - start);
                // One row choosing the other is enough for an edge, so a row can end up with more
                // than p neighbours.
                if (own.keeps(v, int32_t(j)) || thresholds[size_t(j)].keeps(v, int32_t(row))) {
                    // Called once with null columns to count and once with null counts to write.
                    // Both calls must find the same edges, or a row would spill into the slots of
                    // the next; they use the same block bounds.
                    if (columns)
                        columns[written] = int32_t(j);
                    ++written;
                }
            }
            if (counts)
                counts[i] = written;
            if (columns)
                columns += written;
        }
    };
    // Row i puts its count in slot i + 1, so the running sum turns counts into start offsets: 3,
    // 1, 2 becomes 0, 3, 4, 6.
    std::vector<int64_t> rowStart(static_cast<size_t>(n) + 1, 0);
    forEachBlock(n, blockRows, similarities.workers(), [&](Eigen::Index start, Eigen::Index count) {
        rowEdges(start, count, nullptr, rowStart.data() + start + 1);
    });
    for (Eigen::Index i = 0; i < n; ++i)
        rowStart[size_t(i) + 1] += rowStart[size_t(i)];
    // The sum is kept in 64 bits and checked before it is narrowed to the graph's 32-bit indexes.
    if (rowStart.back() > std::numeric_limits<int32_t>::max())
        throw std::length_error("Too many edges in the neighbour graph");

    graph.resizeNonZeros(Eigen::Index(rowStart.back()));
    for (Eigen::Index i = 0; i <= n; ++i)
        graph.outerIndexPtr()[i] = int32_t(rowStart[size_t(i)]);
    std::fill(graph.valuePtr(), graph.valuePtr() + rowStart.back(), 1.0f);
    // Each block starts at the offset of its first row, so the workers write to separate ranges.
    // Columns come out ascending within a row, as the compressed format expects.
    forEachBlock(n, blockRows, similarities.workers(), [&](Eigen::Index start, Eigen::Index count) {
        rowEdges(start, count, graph.innerIndexPtr() + rowStart[size_t(start)], nullptr);
    });
    return graph;
}

SparseGraph toSparseGraph(const Matrix& dense)
{
    // With both tolerances at zero only exact zeros are dropped; very small and negative weights
    // stay.
    return Matrix(dense.triangularView<Eigen::Upper>()).sparseView(0.0f, 0.0f);
}

Matrix toDenseMatrix(const SparseGraph& graph)
{
    Matrix dense = Matrix::Zero(graph.rows(), graph.cols());
    for (Eigen::Index i = 0; i < graph.outerSize(); ++i)
        for (SparseGraph::InnerIterator it(graph, i); it; ++it) {
            // Each edge is mirrored below the diagonal; a diagonal entry just writes the same cell
            // twice.
            dense(i, it.col()) = it.value();
            dense(it.col(), i) = it.value();
        }
    return dense;
}

} // namespace loftdiarize
