/*
 * Groups the points of an affinity graph by spectral clustering. spectralClustering checks the
 * shape, spectralEmbedding turns the graph into one row of k eigenvector entries per point, and
 * k-means with k-means++ seeding groups those rows. When several trials are asked for, one run's
 * labels are chosen by a vote over the points. Dense and sparse graphs differ only in how the
 * embedding is computed. Seeding is repeatable for a given seed, but refilling an empty cluster
 * draws a fresh one.
 */
#include "loftdiarize/clustering/LaplacianClustering.h"

#include "loftdiarize/Execution.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace loftdiarize {

// The shifts fill all bits below the top bit of range - 1, and draws outside the range are thrown
// away, which avoids the bias of a modulo. For [0, 4] the mask is 7 and draws of 5, 6 and 7 are
// repeated. The span must fit in 32 bits, since that is all one draw supplies. A range of one
// value uses up no draw.
int64_t uniformIndex(std::mt19937& generator, int64_t lo, int64_t hi)
{
    const uint64_t range = uint64_t(hi - lo) + 1;
    if (range <= 1)
        return lo;
    uint64_t mask = range - 1;
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    uint64_t value;
    do {
        value = uint64_t(generator()) & mask;
    } while (value >= range);
    return lo + int64_t(value);
}

// The solver reads only the lower triangle and returns the eigenvalues in ascending order.
std::pair<Eigen::VectorXf, Matrix> symmetricEigenDecomposition(const Matrix& laplacian)
{
    Eigen::SelfAdjointEigenSolver<Matrix> solver(laplacian, Eigen::ComputeEigenvectors);
    return {solver.eigenvalues(), solver.eigenvectors()};
}

Matrix spectralEmbedding(const Matrix& affinity, int k, int32_t fullDecompositionRows)
{
    // Column order and sign do not matter: k-means only looks at distances between rows.
    return smallestLaplacianEigenpairs(affinity, k, workerCount(), fullDecompositionRows).vectors;
}

Matrix spectralEmbedding(const SparseGraph& affinity, int k, int32_t fullDecompositionRows)
{
    return smallestLaplacianEigenpairs(affinity, k, workerCount(), fullDecompositionRows).vectors;
}

// This is a squared distance summed over all centres, so thresholds compared with it are squared
// as well.
float centreShift(const Matrix& current, const Matrix& previous)
{
    return (current - previous).squaredNorm();
}

// After a uniform first pick, each centre is the best of `localTrials` candidates drawn with
// weight equal to their squared distance from the nearest chosen centre; best means the smallest
// total distance left. localTrials must be at least 1 when k exceeds 1. With no rows the centres
// are zero and the indices -1.
std::pair<Matrix, std::vector<int32_t>> kMeansPlusPlus(const Matrix& x, int k, uint32_t seed, int localTrials)
{
    const Eigen::Index n = x.rows();
    std::mt19937 generator(seed);
    Matrix centres = Matrix::Zero(k, x.cols());
    std::vector<int32_t> indices(size_t(k), -1);
    if (n == 0 || k < 1)
        return {centres, indices};

    auto squaredDistances
        = [&](Eigen::Index row) { return Eigen::VectorXf((x.rowwise() - x.row(row)).rowwise().squaredNorm()); };

    const Eigen::Index first = Eigen::Index(uniformIndex(generator, 0, n - 1));
    centres.row(0) = x.row(first);
    indices[0] = int32_t(first);
    Eigen::VectorXf closest = squaredDistances(first);
    float pot = closest.sum();

    std::vector<float> running(static_cast<size_t>(n));
    for (int c = 1; c < k; ++c) {
        float sum = 0.0f;
        for (Eigen::Index i = 0; i < n; ++i) {
            sum += closest(i);
            running[size_t(i)] = sum;
        }
        Eigen::Index bestCandidate = -1;
        float bestPotential = std::numeric_limits<float>::infinity();
        Eigen::VectorXf bestDistances;
        for (int t = 0; t < localTrials; ++t) {
            // Two separate statements fix which output becomes the low half and which the high
            // half of the 64-bit fraction.
            const uint64_t a = generator();
            const uint64_t b = generator();
            const double unit = (double(a) + double(b) * 4294967296.0) * 5.421010862427522e-20; // 2^-64
            const float draw = float(unit * double(pot));
            // With closest distances {0,4,1} the running sums are {0,4,5}, so a draw of 3 picks
            // row 1 and 4.5 picks row 2. Rounding can put the draw above the last sum, and the
            // last row is taken then.
            auto it = std::lower_bound(running.begin(), running.end(), draw);
            const Eigen::Index candidate = it == running.end() ? n - 1 : Eigen::Index(it - running.begin());
            const Eigen::VectorXf lowered = squaredDistances(candidate).cwiseMin(closest);
            const float potential = lowered.sum();
            if (bestCandidate < 0 || potential < bestPotential) {
                bestCandidate = candidate;
                bestPotential = potential;
                bestDistances = lowered;
            }
        }
        pot = bestPotential;
        closest = bestDistances;
        centres.row(c) = x.row(bestCandidate);
        indices[size_t(c)] = int32_t(bestCandidate);
    }
    return {centres, indices};
}

// Each round assigns points, then moves the centres, so the returned labels belong to the centres
// before the last move. Equal distances go to the lower cluster number.
std::vector<int32_t> kMeans(const Matrix& x, int k, int maxIterations, uint32_t seed, double threshold)
{
    const Eigen::Index n = x.rows();
    if (k < 1 || n < k)
        throw std::invalid_argument("Invalid number of clusters");
    Matrix centres = kMeansPlusPlus(x, k, seed, 30).first;
    std::vector<int32_t> labels(size_t(n), 0);
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        for (Eigen::Index i = 0; i < n; ++i) {
            int32_t best = 0;
            float bestDistance = std::numeric_limits<float>::infinity();
            for (int c = 0; c < k; ++c) {
                const float d = (x.row(i) - centres.row(c)).squaredNorm();
                if (c == 0 || d < bestDistance) {
                    best = c;
                    bestDistance = d;
                }
            }
            labels[size_t(i)] = best;
        }
        const Matrix previous = centres;
        for (int c = 0; c < k; ++c) {
            Eigen::RowVectorXf sum = Eigen::RowVectorXf::Zero(x.cols());
            Eigen::Index members = 0;
            for (Eigen::Index i = 0; i < n; ++i) {
                if (labels[size_t(i)] == c) {
                    sum += x.row(i);
                    ++members;
                }
            }
            if (members > 0) {
                centres.row(c) = sum / float(members);
            } else {
                // An empty cluster has no mean to move to, so it restarts at a random row. The
                // generator is seeded by drawSeed(), not by `seed`.
                std::mt19937 repair(drawSeed());
                centres.row(c) = x.row(Eigen::Index(uniformIndex(repair, 0, n - 1)));
            }
        }
        // The comparison is strict, so a threshold of 0 never stops early and all maxIterations
        // rounds run.
        if (double(centreShift(centres, previous)) < threshold)
            break;
    }
    return labels;
}

// The first row sets the width: longer rows are cut and shorter ones are filled with 0.
IntMatrix stackLabelRows(const std::vector<std::vector<int32_t>>& rows)
{
    if (rows.empty())
        return IntMatrix(0, 0);
    const Eigen::Index cols = Eigen::Index(rows.front().size());
    IntMatrix m = IntMatrix::Zero(Eigen::Index(rows.size()), cols);
    for (size_t r = 0; r < rows.size(); ++r)
        for (Eigen::Index c = 0; c < cols && c < Eigen::Index(rows[r].size()); ++c)
            m(Eigen::Index(r), c) = rows[r][size_t(c)];
    return m;
}

namespace {
void checkSpectralInput(const SpectralParams& params, Eigen::Index rows, Eigen::Index cols)
{
    if (params.nClusters < 1 || rows < params.nClusters)
        throw std::invalid_argument("Invalid number of clusters");
    if (rows != cols)
        throw std::invalid_argument("Affinity matrix must be square");
}

// The trial number is the stopping threshold, and all trials use seed 0. With several trials, one
// run's labels are returned whole and not mixed point by point, because a cluster number in one
// run need not mean the same group in another.
std::vector<int32_t> labelsOfEmbedding(const SpectralParams& params, const Matrix& embedding)
{
    const int k = params.nClusters;
    std::vector<std::vector<int32_t>> trials;
    for (int t = params.firstTrial; t < params.firstTrial + params.trialCount; ++t)
        trials.push_back(kMeans(embedding, k, 15, 0, double(t)));
    if (trials.empty())
        return {};
    if (trials.size() == 1)
        return trials.front();
    const IntMatrix stacked = stackLabelRows(trials);
    const auto [modes, last] = integerMode(stacked, ModeDirection::down);
    std::vector<int32_t> positions(size_t(last.cols()));
    for (Eigen::Index j = 0; j < last.cols(); ++j)
        positions[size_t(j)] = last(0, j);
    return trials[size_t(modeOf(positions))];
}
} // namespace

std::vector<int32_t> spectralClustering(const SpectralParams& params, const Matrix& affinity)
{
    checkSpectralInput(params, affinity.rows(), affinity.cols());
    return labelsOfEmbedding(params, spectralEmbedding(affinity, params.nClusters, params.fullDecompositionRows));
}

std::vector<int32_t> spectralClustering(const SpectralParams& params, const SparseGraph& affinity)
{
    checkSpectralInput(params, affinity.rows(), affinity.cols());
    return labelsOfEmbedding(params, spectralEmbedding(affinity, params.nClusters, params.fullDecompositionRows));
}

} // namespace loftdiarize
