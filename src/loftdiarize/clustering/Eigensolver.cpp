#include "loftdiarize/clustering/Eigensolver.h"

#include "loftdiarize/clustering/LaplacianClustering.h"
#include "loftdiarize/clustering/ThreadPool.h"

#include <Spectra/SymEigsSolver.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>

namespace loftdiarize {

namespace {
using MatrixD = Eigen::MatrixXd;
using VectorD = Eigen::VectorXd;

// Residual, relative to the shifted eigenvalue (about the bound of the spectrum), at which a
// Ritz pair counts as converged.
constexpr double kTolerance = 1e-7;
constexpr uint32_t kStartSeed = 0x5eed;
// Dense fallback limit when the iteration fails: a dense float Laplacian of 256 MB.
constexpr Eigen::Index kDenseFallbackRows = 8192;

EigenPairs fullDecomposition(const Matrix& affinity, int count)
{
    const auto [values, vectors] = symmetricEigenDecomposition(graphLaplacian(affinity));
    return {values.head(count), vectors.leftCols(count)};
}

// Component of every row over the off-diagonal entries, numbered in order of first row.
int32_t connectedComponents(const SparseGraph& g, std::vector<int32_t>& component)
{
    const Eigen::Index n = g.rows();
    std::vector<int32_t> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int32_t i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    for (Eigen::Index i = 0; i < n; ++i)
        for (SparseGraph::InnerIterator it(g, i); it; ++it)
            if (it.col() != i && it.value() != 0.0f) {
                const int32_t a = root(int32_t(i)), b = root(int32_t(it.col()));
                if (a != b)
                    parent[size_t(std::max(a, b))] = std::min(a, b);
            }
    component.assign(size_t(n), -1);
    std::vector<int32_t> number(static_cast<size_t>(n), -1);
    int32_t count = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const int32_t r = root(int32_t(i));
        if (number[size_t(r)] < 0)
            number[size_t(r)] = count++;
        component[size_t(i)] = number[size_t(r)];
    }
    return count;
}

// x -> P (s x - L P x), L = diag(d + diag(A)) - A with d the absolute off-diagonal row sums of
// the symmetric A stored as its upper triangle, s the Gershgorin bound of L and P the projection
// that removes each component's mean. Its largest eigenvalues are s minus the smallest
// eigenvalues of L apart from the component zeros.
class ShiftedLaplacian {
public:
    using Scalar = double;

    ShiftedLaplacian(const SparseGraph& a, const std::vector<int32_t>& component, int32_t components, unsigned workers)
        : a_(a)
        , component_(component)
        , sizes_(static_cast<size_t>(components), 0.0)
        , shift_(VectorD::Zero(a.rows()))
    {
        const Eigen::Index n = a_.rows();
        VectorD diagonal = VectorD::Zero(n);
        for (Eigen::Index i = 0; i < n; ++i)
            for (SparseGraph::InnerIterator it(a_, i); it; ++it) {
                if (it.col() == i) {
                    diagonal(i) = it.value();
                } else {
                    shift_(i) += std::abs(double(it.value()));
                    shift_(it.col()) += std::abs(double(it.value()));
                }
            }
        for (Eigen::Index i = 0; i < n; ++i) {
            bound_ = std::max(bound_, 2.0 * shift_(i));
            shift_(i) += diagonal(i);
            sizes_[size_t(component_[size_t(i)])] += 1.0;
        }
        // Chunks of about equal entry counts, fixed by the graph alone: each one gathers the
        // products of its rows and scatters the mirrored ones into its own accumulator, and the
        // accumulators are added in chunk order, whatever thread ran them.
        const int64_t entries = std::max<int64_t>(a_.nonZeros(), 1);
        const int64_t chunks = std::clamp<int64_t>(entries / kChunkEntries, 1, kMaxChunks);
        chunkStart_.push_back(0);
        for (Eigen::Index i = 0; i < n; ++i)
            if (int64_t(a_.outerIndexPtr()[i + 1]) * chunks >= entries * int64_t(chunkStart_.size()) && i + 1 < n)
                chunkStart_.push_back(i + 1);
        chunkStart_.push_back(n);
        accumulators_.resize(n, Eigen::Index(chunkStart_.size()) - 1);
        if (workers > 1 && chunkStart_.size() > 2)
            pool_ = std::make_unique<ThreadPool>(workers);
    }

    Eigen::Index rows() const { return a_.rows(); }
    Eigen::Index cols() const { return a_.rows(); }
    double bound() const { return bound_; }

    // Removes each component's mean, summed in row order.
    void project(double* x) const
    {
        std::vector<double> sums(sizes_.size(), 0.0);
        const Eigen::Index n = a_.rows();
        for (Eigen::Index i = 0; i < n; ++i)
            sums[size_t(component_[size_t(i)])] += x[i];
        for (size_t c = 0; c < sums.size(); ++c)
            sums[c] /= sizes_[c];
        for (Eigen::Index i = 0; i < n; ++i)
            x[i] -= sums[size_t(component_[size_t(i)])];
    }

    void perform_op(const double* in, double* out) const
    {
        const Eigen::Index n = a_.rows();
        VectorD x = Eigen::Map<const VectorD>(in, n);
        project(x.data());
        const Eigen::Index chunks = accumulators_.cols();
        auto multiply = [&](Eigen::Index c) {
            const Eigen::Index first = chunkStart_[size_t(c)], last = chunkStart_[size_t(c) + 1];
            double* mirrored = accumulators_.col(c).data();
            std::fill(mirrored + first, mirrored + n, 0.0);
            for (Eigen::Index i = first; i < last; ++i) {
                double own = 0.0;
                const double xi = x(i);
                for (SparseGraph::InnerIterator it(a_, i); it; ++it) {
                    const double v = it.value();
                    own += v * x(it.col());
                    if (it.col() != i)
                        mirrored[it.col()] += v * xi;
                }
                out[i] = own;
            }
        };
        auto finish = [&](Eigen::Index c) {
            for (Eigen::Index i = chunkStart_[size_t(c)]; i < chunkStart_[size_t(c) + 1]; ++i) {
                double product = out[i];
                for (Eigen::Index k = 0; k < chunks && chunkStart_[size_t(k)] <= i; ++k)
                    product += accumulators_(i, k);
                out[i] = bound_ * x(i) - (shift_(i) * x(i) - product);
            }
        };
        run(chunks, multiply);
        run(chunks, finish);
        project(out);
    }

private:
    static constexpr int64_t kChunkEntries = 1 << 18;
    static constexpr int64_t kMaxChunks = 64;

    template <typename Task> void run(Eigen::Index chunks, const Task& task) const
    {
        if (!pool_) {
            for (Eigen::Index c = 0; c < chunks; ++c)
                task(c);
            return;
        }
        std::vector<std::future<void>> done;
        for (Eigen::Index c = 0; c < chunks; ++c)
            done.push_back(pool_->enqueue(task, c));
        for (auto& f : done)
            f.get();
    }

    const SparseGraph& a_;
    const std::vector<int32_t>& component_;
    std::vector<double> sizes_;
    VectorD shift_;
    double bound_ = 0.0;
    std::vector<Eigen::Index> chunkStart_;
    mutable MatrixD accumulators_; // one column per chunk
    std::unique_ptr<ThreadPool> pool_;
};

// The smallest eigenpairs above the component zeros; nothing when the iteration fails.
std::optional<EigenPairs> lanczos(ShiftedLaplacian& op, int wanted)
{
    const Eigen::Index n = op.rows();
    VectorD start(n);
    std::mt19937 generator(kStartSeed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (Eigen::Index i = 0; i < n; ++i)
        start(i) = normal(generator);
    op.project(start.data());
    for (Eigen::Index width = std::max<Eigen::Index>(4 * wanted, 40);; width *= 2) {
        const Eigen::Index ncv = std::min(width, n);
        if (ncv <= wanted)
            return std::nullopt;
        Spectra::SymEigsSolver<ShiftedLaplacian> solver(op, wanted, ncv);
        solver.init(start.data());
        try {
            solver.compute(Spectra::SortRule::LargestAlge, 1000, kTolerance, Spectra::SortRule::LargestAlge);
        } catch (const std::runtime_error&) {
            // Its tridiagonal solver gives up on some spectra of many equal values.
            return std::nullopt;
        }
        if (solver.info() == Spectra::CompInfo::Successful) {
            const VectorD theta = solver.eigenvalues();
            EigenPairs pairs;
            pairs.values = (op.bound() - theta.array()).max(0.0).cast<float>();
            pairs.vectors = solver.eigenvectors().cast<float>();
            return pairs;
        }
        if (ncv == n || width >= 8 * std::max<Eigen::Index>(4 * wanted, 40))
            return std::nullopt;
    }
}

std::optional<EigenPairs> iterate(const SparseGraph& affinity, int count, unsigned workers)
{
    const Eigen::Index n = affinity.rows();
    std::vector<int32_t> component;
    const int32_t components = connectedComponents(affinity, component);

    // Component indicators, the largest components first (earlier ones on equal sizes).
    std::vector<int64_t> sizes(static_cast<size_t>(components), 0);
    for (int32_t c : component)
        ++sizes[size_t(c)];
    std::vector<int32_t> order(static_cast<size_t>(components));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t x, int32_t y) { return sizes[size_t(x)] > sizes[size_t(y)]; });
    const int zeros = std::min(count, components);
    EigenPairs pairs;
    pairs.values = Eigen::VectorXf::Zero(count);
    pairs.vectors = Matrix::Zero(n, count);
    for (int z = 0; z < zeros; ++z) {
        const int32_t c = order[size_t(z)];
        const float value = float(1.0 / std::sqrt(double(sizes[size_t(c)])));
        for (Eigen::Index i = 0; i < n; ++i)
            if (component[size_t(i)] == c)
                pairs.vectors(i, z) = value;
    }
    const int wanted = count - zeros;
    if (wanted == 0)
        return pairs;
    // The projection leaves n - components dimensions; Lanczos needs more than it is asked for.
    if (Eigen::Index(wanted) >= n - components)
        return std::nullopt;

    ShiftedLaplacian op(affinity, component, components, std::max(1u, workers));
    if (!(op.bound() > 0.0) || !std::isfinite(op.bound()))
        return std::nullopt;
    const auto rest = lanczos(op, wanted);
    if (!rest || rest->values.size() < wanted)
        return std::nullopt;
    // Lanczos returns the shifted values largest first: the Laplacian's, smallest first.
    pairs.values.tail(wanted) = rest->values;
    pairs.vectors.rightCols(wanted) = rest->vectors;
    return pairs;
}
} // namespace

EigenPairs smallestLaplacianEigenpairs(const SparseGraph& affinity, int count, unsigned workers,
                                       int32_t fullDecompositionRows)
{
    const Eigen::Index n = affinity.rows();
    count = int(std::clamp<Eigen::Index>(count, 0, n));
    if (n <= fullDecompositionRows || count == 0)
        return fullDecomposition(toDenseMatrix(affinity), count);
    if (auto pairs = iterate(affinity, count, workers))
        return *pairs;
    if (n <= kDenseFallbackRows)
        return fullDecomposition(toDenseMatrix(affinity), count);
    throw std::runtime_error("The spectral embedding did not converge");
}

EigenPairs smallestLaplacianEigenpairs(const Matrix& affinity, int count, unsigned workers,
                                       int32_t fullDecompositionRows)
{
    const Eigen::Index n = affinity.rows();
    count = int(std::clamp<Eigen::Index>(count, 0, n));
    if (n <= fullDecompositionRows || count == 0)
        return fullDecomposition(affinity, count);
    if (auto pairs = iterate(toSparseGraph(affinity), count, workers))
        return *pairs;
    return fullDecomposition(affinity, count);
}

} // namespace loftdiarize
