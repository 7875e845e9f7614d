/*
 * Builds a cosine affinity matrix from embeddings, thins it to a graph of the p nearest neighbours
 * and reads a speaker count from the widest gap among the first eigenvalues of the graph's
 * Laplacian. NMESC::estimate() ties these together: it may shrink its matrix, derives the
 * candidate p values from the resulting size, scores them and picks another p when the winning
 * graph is disconnected. That order matters because the steps read the matrix_, pValueList_ or
 * ranking_ left by earlier ones. Scoring only reads this state, so candidates can run side by side
 * on the pool.
 */
#include "loftdiarize/clustering/Affinity.h"

#include "loftdiarize/clustering/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <stdexcept>

namespace loftdiarize {

Matrix toEigenMatrix(const Embeddings& embeddings)
{
    if (embeddings.empty())
        return Matrix(0, 0);
    const Eigen::Index rows = Eigen::Index(embeddings.size());
    const Eigen::Index cols = Eigen::Index(embeddings.front().size());
    Matrix m = Matrix::Zero(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i) {
        const auto& v = embeddings[size_t(i)];
        // The first vector fixes the width: with 3 columns, a vector of 2 values ends in a zero
        // and one of 5 loses its last two.
        const Eigen::Index n = std::min<Eigen::Index>(cols, Eigen::Index(v.size()));
        for (Eigen::Index j = 0; j < n; ++j)
            m(i, j) = v[size_t(j)];
    }
    return m;
}

Matrix cosineSimilarityMatrix(const Matrix& a, const Matrix& b, float epsilon, bool forceDiagonal)
{
    if (a.cols() != b.cols())
        throw std::invalid_argument("Number of features in both embeddings must be the same");
    Matrix an = a;
    Matrix bn = b;
    // With a positive epsilon an all-zero row stays zero instead of dividing by zero.
    for (Eigen::Index i = 0; i < an.rows(); ++i)
        an.row(i) /= (std::sqrt(an.row(i).squaredNorm()) + epsilon);
    for (Eigen::Index i = 0; i < bn.rows(); ++i)
        bn.row(i) /= (std::sqrt(bn.row(i).squaredNorm()) + epsilon);
    Matrix s = an * bn.transpose();
    // The epsilon in the norms pulls self-similarity just below 1: a unit row with epsilon 3.5e-4
    // gives about 0.9993. Forcing the diagonal only makes sense when row i of both inputs is the
    // same item.
    if (forceDiagonal) {
        const Eigen::Index n = std::min(s.rows(), s.cols());
        for (Eigen::Index i = 0; i < n; ++i)
            s(i, i) = 1.0f;
    }
    return s;
}

Matrix minMaxNormalize(const Matrix& m)
{
    // Eigen's minCoeff and maxCoeff need at least one coefficient.
    if (m.size() == 0)
        return m;
    const float lo = m.minCoeff();
    const float hi = m.maxCoeff();
    const float range = hi - lo;
    // The negated comparison also catches a NaN range, which `range <= 0` would let through.
    if (!(range > 0.0f) || !std::isfinite(range))
        return Matrix::Ones(m.rows(), m.cols());
    return (m.array() - lo) / range;
}

Matrix cosineAffinityMatrix(const Matrix& embeddings)
{
    if (embeddings.rows() == 1)
        return Matrix::Ones(1, 1);
    // The least similar pair maps to 0 and the diagonal to about 1: with similarities from -0.2 to
    // 1, a value of 0.4 becomes 0.6 / 1.2 = 0.5.
    return minMaxNormalize(cosineSimilarityMatrix(embeddings, embeddings, 3.5e-4f));
}

namespace {
// Rows of one neighbour-selection task; large matrices are split across a pool.
constexpr Eigen::Index kMaskChunkRows = 128;
// Below this row count the ranking stays on the calling thread and no pool is built; at 1024 rows
// the work splits into 8 tasks.
constexpr Eigen::Index kParallelMaskRows = 1024;

using Neighbours = std::vector<std::vector<int32_t>>;

// The columns of the `keep` greatest entries of each row, comparing values first and, on equal
// values, preferring the larger column.
Neighbours nearestColumns(const Matrix& a, Eigen::Index keep, bool sortAll, unsigned workers)
{
    const Eigen::Index n = a.rows();
    Neighbours kept(static_cast<size_t>(n));
    // Each task has its own scratch row and fills only the `kept` slots of its chunk, so tasks
    // need no lock.
    auto rows = [&](Eigen::Index start) {
        std::vector<std::pair<float, int32_t>> row(size_t(a.cols()));
        const Eigen::Index end = std::min(n, start + kMaskChunkRows);
        for (Eigen::Index j = start; j < end; ++j) {
            for (Eigen::Index k = 0; k < a.cols(); ++k)
                row[size_t(k)] = {a(j, k), int32_t(k)};
            // Columns are distinct, so no two pairs compare equal and the selection can't vary
            // with the algorithm or the thread split: for 0.9, 0.5, 0.9 and keep 1, column 2 wins.
            // Without sortAll the kept columns come in no particular order, so only the whole set
            // is meaningful; a sorted list can be cut at any prefix.
            const auto greater = [](const auto& x, const auto& y) { return x > y; };
            if (sortAll)
                std::sort(row.begin(), row.end(), greater);
            else if (keep < Eigen::Index(row.size()))
                std::nth_element(row.begin(), row.begin() + keep, row.end(), greater);
            auto& columns = kept[size_t(j)];
            columns.reserve(size_t(keep));
            for (Eigen::Index r = 0; r < keep; ++r)
                columns.push_back(row[size_t(r)].second);
        }
    };
    if (workers > 1 && n >= kParallelMaskRows) {
        ThreadPool pool(workers);
        std::vector<std::future<void>> done;
        for (Eigen::Index start = 0; start < n; start += kMaskChunkRows)
            done.push_back(pool.enqueue(rows, start));
        // The tasks write to `kept` by reference, so they must finish before it is returned; get()
        // also rethrows a task's exception.
        for (auto& f : done)
            f.get();
    } else {
        for (Eigen::Index start = 0; start < n; start += kMaskChunkRows)
            rows(start);
    }
    return kept;
}

// Writes the mask of the first `keep` neighbours of every row, in row order, and its mirror.
Matrix maskFromNeighbours(const Matrix& a, const Neighbours& neighbours, Eigen::Index keep, const std::string& method)
{
    const Eigen::Index n = a.rows();
    Matrix mask = Matrix::Zero(n, n);
    for (Eigen::Index j = 0; j < n; ++j) {
        const auto& columns = neighbours[size_t(j)];
        // The lists may be longer than `keep`: scorePValue() passes full rankings and uses only a
        // prefix.
        const Eigen::Index count = std::min<Eigen::Index>(keep, Eigen::Index(columns.size()));
        for (Eigen::Index r = 0; r < count; ++r) {
            const Eigen::Index k = columns[size_t(r)];
            float value = 1.0f;
            if (method == "drop")
                value = a(j, k);
            else if (method == "sigmoid")
                value = 1.0f / (1.0f + std::exp(-a(j, k)));
            // Both triangles get row j's value. When rows j and k select each other, the later row
            // overwrites both entries, which matters for "drop" or "sigmoid" on an asymmetric
            // matrix; in "binary" both values are 1.
            mask(j, k) = value;
            if (k < n)
                mask(k, j) = value;
        }
    }
    return mask;
}

// 0.5 (X + X^T), in place.
Matrix symmetrised(Matrix x)
{
    // Each off-diagonal pair is averaged once and written to both places, so no changed entry is
    // read again. The diagonal is its own average and needs no visit.
    for (Eigen::Index j = 0; j < x.cols(); ++j)
        for (Eigen::Index i = j + 1; i < x.rows(); ++i) {
            const float v = 0.5f * (x(i, j) + x(j, i));
            x(i, j) = v;
            x(j, i) = v;
        }
    return x;
}
} // namespace

Matrix kNearestMask(const Matrix& a, int p, const std::string& method, unsigned workers)
{
    // An empty method acts as "binary", since the mask value then stays 1.
    if (!method.empty() && method != "binary" && method != "drop" && method != "sigmoid")
        throw std::runtime_error("Unknown mask method: " + method);
    const Eigen::Index keep = std::clamp<Eigen::Index>(p, 0, a.cols());
    return maskFromNeighbours(a, nearestColumns(a, keep, false, workers), keep, method);
}

Matrix affinityGraph(const Matrix& a, int p, unsigned workers)
{
    if (p < 1)
        return a;
    // Selection by either side makes an edge, so a node that many rows select can end up with more
    // than p neighbours.
    return symmetrised(kNearestMask(a, p, "binary", workers));
}

std::vector<uint8_t> reachableNodes(const Matrix& a, int start)
{
    const Eigen::Index n = a.rows();
    std::vector<uint8_t> connected(size_t(n), 0);
    std::vector<uint8_t> frontier(size_t(n), 0);
    // A start outside the matrix reaches nothing: all flags stay 0.
    if (n == 0 || start < 0 || start >= n)
        return connected;
    frontier[size_t(start)] = 1;
    // A round merges the frontier into `connected` and stops once that adds nothing. The frontier
    // is never cleared, and nodes marked ahead of i are expanded in the same round. On the chain
    // 0-1-2 from node 0, round 0 marks all three in the frontier, round 1 connects them and round
    // 2 stops. Even if each round adds just one node, n rounds are enough.
    for (Eigen::Index round = 0; round < n; ++round) {
        const auto before = std::count(connected.begin(), connected.end(), 1);
        for (size_t i = 0; i < connected.size(); ++i)
            connected[i] = connected[i] | frontier[i];
        const auto after = std::count(connected.begin(), connected.end(), 1);
        if (after == before)
            break;
        for (Eigen::Index i = 0; i < n; ++i) {
            if (!frontier[size_t(i)])
                continue;
            for (Eigen::Index k = 0; k < a.cols() && k < n; ++k)
                if (a(i, k) > 0.0f)
                    frontier[size_t(k)] = 1;
        }
    }
    return connected;
}

bool isFullyConnected(const Matrix& a)
{
    const auto flags = reachableNodes(a, 0);
    // all_of is true for an empty range, so the extra test makes an empty matrix count as not
    // connected.
    return !flags.empty() && std::all_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; });
}

Matrix graphLaplacian(const Matrix& a)
{
    Matrix w = a;
    const Eigen::Index n = std::min(w.rows(), w.cols());
    for (Eigen::Index i = 0; i < n; ++i)
        w(i, i) = 0.0f;
    // Absolute weights keep the degrees from cancelling out; for a symmetric matrix with negative
    // entries the Laplacian still has no negative eigenvalues, apart from rounding.
    const Eigen::VectorXf degree = w.cwiseAbs().rowwise().sum();
    Matrix l = -w;
    for (Eigen::Index i = 0; i < n; ++i)
        l(i, i) += degree(i);
    return l;
}

EigengapResult eigengapSpeakerCount(const Matrix& a, int maxSpeakers)
{
    EigengapResult result;
    const Matrix l = graphLaplacian(a);
    // Only the eigenvalues are used; they come out the same as with the eigenvectors.
    Eigen::SelfAdjointEigenSolver<Matrix> solver(l, Eigen::EigenvaluesOnly);
    Eigen::VectorXf values = solver.eigenvalues();
    std::sort(values.data(), values.data() + values.size());
    result.eigenvalues = values;
    const Eigen::Index gapCount = std::max<Eigen::Index>(values.size() - 1, 0);
    result.gaps.resize(gapCount);
    for (Eigen::Index i = 0; i < gapCount; ++i)
        result.gaps(i) = values(i + 1) - values(i);
    // Limiting the gaps searched caps the count at maxSpeakers and at one less than the number of
    // eigenvalues. With no gap to look at, speakerCount stays 0.
    const Eigen::Index looked = std::min<Eigen::Index>(std::max(maxSpeakers, 0), gapCount);
    if (looked == 0)
        return result;
    // Gap i lies after i + 1 eigenvalues, hence the + 1 below. Eigenvalues 0, 0, 1.8, 2 give gaps
    // 0, 1.8, 0.2, so best is 1 and the count 2. Equal gaps keep the smaller count.
    Eigen::Index best = 0;
    for (Eigen::Index i = 1; i < looked; ++i)
        if (result.gaps(i) > result.gaps(best))
            best = i;
    result.speakerCount = int32_t(best + 1);
    return result;
}

namespace {
std::pair<int32_t, int32_t> modeWithLast(const std::vector<int32_t>& values)
{
    std::map<int32_t, std::pair<int32_t, int32_t>> seen; // value -> (count, last position)
    for (size_t i = 0; i < values.size(); ++i) {
        auto& entry = seen[values[i]];
        entry.first += 1;
        entry.second = int32_t(i);
    }
    // Starting the count at -1 lets the first entry win, and an empty list returns {0, 0}. The
    // values 3, 1, 3, 1 tie at two each, so the result is value 1 with last position 3.
    int32_t bestValue = 0;
    int32_t bestCount = -1;
    int32_t bestLast = 0;
    for (const auto& [value, entry] : seen) { // ascending: ties keep the smaller value
        if (entry.first > bestCount) {
            bestValue = value;
            bestCount = entry.first;
            bestLast = entry.second;
        }
    }
    return {bestValue, bestLast};
}
} // namespace

std::pair<IntMatrix, IntMatrix> integerMode(const IntMatrix& m, ModeDirection direction)
{
    const bool down = direction == ModeDirection::down;
    const Eigen::Index lines = down ? m.cols() : m.rows();
    const Eigen::Index length = down ? m.rows() : m.cols();
    // One result per line: a single row when going down the columns, a single column when going
    // along the rows.
    IntMatrix modes = down ? IntMatrix(1, lines) : IntMatrix(lines, 1);
    IntMatrix last = modes;
    std::vector<int32_t> values(static_cast<size_t>(length));
    for (Eigen::Index line = 0; line < lines; ++line) {
        for (Eigen::Index i = 0; i < length; ++i)
            values[size_t(i)] = down ? m(i, line) : m(line, i);
        const auto [value, position] = modeWithLast(values);
        modes(down ? 0 : line, down ? line : 0) = value;
        last(down ? 0 : line, down ? line : 0) = position;
    }
    return {modes, last};
}

int32_t modeOf(const std::vector<int32_t>& values)
{
    if (values.empty())
        return 0;
    return modeWithLast(values).first;
}

// The object works on its own copy of the matrix, because subsampling replaces it.
NMESC::NMESC(const Matrix& matrix, int maxSpeakers, float maxPRatio, bool useSubsampling, int matrixSizeCap,
             bool sparseSearch, int sparseVolume, float fixedThreshold, bool majorityVote, bool parallel,
             unsigned workerCount)
    : maxSpeakers_(maxSpeakers)
    , maxPRatio_(maxPRatio)
    , useSubsampling_(useSubsampling)
    , matrixSizeCap_(matrixSizeCap)
    , sparseSearch_(sparseSearch)
    , sparseVolume_(sparseVolume)
    , fixedThreshold_(fixedThreshold)
    , matrix_(matrix)
    , majorityVote_(majorityVote)
    , parallel_(parallel)
{
    // Only a parallel search runs tasks; a sequential one needs no workers.
    if (parallel_)
        pool_ = std::make_unique<ThreadPool>(std::max(1u, workerCount));
}

// Defined here because the header only forward-declares ThreadPool, and destroying the unique_ptr
// needs the complete type.
NMESC::~NMESC() = default;

int subsampleFactor(int64_t rows, int cap)
{
    // Integer division means the cap is approximate: with cap 512, 1000 rows give 1 and stay
    // whole, while 1535 give 2 and leave 767. A cap of 0 or less turns subsampling off.
    const int r = cap > 0 ? int(rows / cap) : 1;
    return r < 2 ? 1 : r;
}

int NMESC::subsampleMatrix(int cap)
{
    const int r = subsampleFactor(matrix_.rows(), cap);
    if (r == 1)
        return 1;
    // Rounding down keeps r * i inside the matrix: 1101 rows with r = 2 give 550, and the last row
    // read is 1098.
    const Eigen::Index rows = matrix_.rows() / r;
    const Eigen::Index cols = matrix_.cols() / r;
    Matrix reduced(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j)
            reduced(i, j) = matrix_(r * i, r * j);
    // From here on n is the reduced size, so the p values must be built after this step and scaled
    // back by r.
    matrix_ = std::move(reduced);
    return r;
}

std::vector<int32_t> NMESC::buildPValueList()
{
    const int32_t n = int32_t(matrix_.rows());
    std::vector<int32_t> list;
    // A positive fixed threshold replaces the search by a single candidate.
    if (fixedThreshold_ > 0.0f) {
        maxNeighbours_ = std::max(int32_t(std::floor(fixedThreshold_ * float(n))), minP_);
        list = {maxNeighbours_};
    } else {
        maxNeighbours_ = std::max(int32_t(std::floor(float(n) * maxPRatio_)), minP_);
        if (sparseSearch_) {
            // Spreads the candidates evenly from 1 to maxNeighbours_, both included. With
            // maxNeighbours_ 100 and 30 candidates, i * 99 / 29 + 1 gives 1, 4, 7 and so on up to
            // 100. Capping the count at maxNeighbours_ keeps the values strictly increasing.
            int32_t count = std::min(sparseVolume_, maxNeighbours_);
            if (count < 3)
                count = 2;
            count = std::min(count, maxNeighbours_);
            for (int32_t i = 0; i < count; ++i)
                list.push_back(count > 1 ? i * (maxNeighbours_ - 1) / (count - 1) + 1 : maxNeighbours_);
        } else {
            for (int32_t p = 1; p <= maxNeighbours_; ++p)
                list.push_back(p);
        }
    }
    if (list.empty())
        throw std::runtime_error("p_value_list should not be empty.");
    return list;
}

std::pair<float, int32_t> NMESC::scorePValue(int p) const
{
    // Without a matching ranking, as with a single candidate or a call before estimate(), the
    // graph is built from scratch. Both ways order entries alike and give the same graph.
    const bool ranked = p >= 1 && Eigen::Index(ranking_.size()) == matrix_.rows();
    const Eigen::Index keep = std::min<Eigen::Index>(p, matrix_.cols());
    const Matrix graph
        = ranked ? symmetrised(maskFromNeighbours(matrix_, ranking_, keep, "binary")) : affinityGraph(matrix_, p);
    const EigengapResult r = eigengapSpeakerCount(graph, maxSpeakers_);
    // The same limit as in eigengapSpeakerCount(), so gmax is the gap that decided the count.
    const Eigen::Index looked = std::min<Eigen::Index>(std::max(maxSpeakers_, 0), r.gaps.size());
    float gmax = 0.0f;
    if (looked > 0)
        gmax = r.gaps.head(looked).maxCoeff();
    const float lmax = r.eigenvalues.size() > 0 ? r.eigenvalues.maxCoeff() : 0.0f;
    const float n = float(matrix_.rows());
    // Lower is better: few neighbours and a wide gap relative to the largest eigenvalue. For p =
    // 10, n = 100, gmax = 4 and lmax = 10 the ratio is 0.1 / 0.4 = 0.25. The outer epsilon turns a
    // zero gap into a huge ratio rather than a division by zero.
    const float ratio = (float(p) / n) / (gmax / (lmax + epsilon_) + epsilon_);
    return {ratio, r.speakerCount};
}

std::pair<int32_t, int32_t> NMESC::estimate()
{
    const int r = useSubsampling_ ? subsampleMatrix(matrixSizeCap_) : 1;
    pValueList_ = buildPValueList();
    // Every candidate's graph keeps a prefix of the same neighbour ranking: rank each row once.
    if (pValueList_.size() > 1)
        ranking_ = nearestColumns(matrix_, matrix_.cols(), true, 1);
    std::vector<std::pair<float, int32_t>> scores(pValueList_.size());
    if (parallel_ && pool_) {
        std::vector<std::future<std::pair<float, int32_t>>> futures;
        futures.reserve(pValueList_.size());
        for (int32_t p : pValueList_)
            futures.push_back(pool_->enqueue([this](int32_t candidate) { return scorePValue(candidate); }, p));
        // Results are collected in candidate order, whichever task finishes first, so scores[i]
        // belongs to pValueList_[i].
        for (size_t i = 0; i < futures.size(); ++i)
            scores[i] = futures[i].get();
    } else {
        for (size_t i = 0; i < pValueList_.size(); ++i)
            scores[i] = scorePValue(pValueList_[i]);
    }
    // Candidates ascend and the comparison is strict, so equal ratios keep the smallest p.
    size_t best = 0;
    for (size_t i = 1; i < scores.size(); ++i)
        if (scores[i].first < scores[best].first)
            best = i;
    int32_t bestP = pValueList_[best];
    int32_t count = scores[best].second;
    if (!isFullyConnected(affinityGraph(matrix_, bestP))) {
        bestP = minimumConnectedGraph(matrix_, maxNeighbours_, pValueList_).second;
        // The count recorded for the replacement candidate, when it was scored.
        for (size_t i = 0; i < pValueList_.size(); ++i)
            if (pValueList_[i] == bestP)
                count = scores[i].second;
    }
    // The vote replaces only the speaker count; bestP stays as chosen above.
    if (majorityVote_) {
        std::vector<int32_t> counts;
        counts.reserve(scores.size());
        for (const auto& s : scores)
            counts.push_back(s.second);
        count = modeOf(counts);
    }
    // The subsampled matrix has about 1/r of the rows, so p grows by r for the full one: 15 with r
    // = 2 becomes 30.
    return {count, bestP * r};
}

std::pair<Matrix, int32_t> minimumConnectedGraph(const Matrix& matrix, int maxNeighbours,
                                                 const std::vector<int32_t>& pValueList)
{
    Matrix graph = affinityGraph(matrix, 1);
    int32_t p = pValueList.empty() ? 1 : pValueList.back();
    for (int32_t candidate : pValueList) {
        // Tests the graph of the previous step, p = 1 at first, before building the candidate's
        // own. If candidates 1, 4, 8 first connect at 4, the result is 8. If no tested graph is
        // connected, the last one built is returned and may itself be disconnected.
        const bool connected = isFullyConnected(graph);
        graph = affinityGraph(matrix, candidate);
        p = candidate;
        if (connected || maxNeighbours < candidate)
            return {graph, p};
    }
    return {graph, p};
}

} // namespace loftdiarize
