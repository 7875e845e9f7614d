#include "loftdiarize/clustering/Eigensolver.h"

#include "loftdiarize/clustering/LaplacianClustering.h"
#include "loftdiarize/clustering/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <random>

namespace loftdiarize {

namespace {
using MatrixD = Eigen::MatrixXd;
using VectorD = Eigen::VectorXd;

// Rows of one product task; fixed so that every worker count sums in the same order.
constexpr Eigen::Index kChunkRows = 256;
// Residual norm, relative to the bound of the spectrum, at which a Ritz pair counts as converged.
constexpr double kTolerance = 1e-6;
constexpr uint32_t kStartSeed = 0x5eed;

EigenPairs fullDecomposition(const Matrix& affinity, int count)
{
    const auto [values, vectors] = symmetricEigenDecomposition(graphLaplacian(affinity));
    return {values.head(count), vectors.leftCols(count)};
}

// L x = (d + diag(A)) x - A x, with d the absolute row sums of A without its diagonal; the
// Laplacian itself is never formed.
class LaplacianOperator {
public:
    LaplacianOperator(const Matrix& affinity, unsigned workers) : a_(affinity), shift_(affinity.rows())
    {
        const Eigen::Index n = a_.rows();
        for (Eigen::Index i = 0; i < n; ++i) {
            // Columns equal rows in a symmetric matrix and are contiguous.
            const double absSum = a_.col(i).cast<double>().cwiseAbs().sum();
            const double diagonal = a_(i, i);
            const double degree = absSum - std::abs(diagonal);
            shift_(i) = degree + diagonal;
            bound_ = std::max(bound_, 2.0 * degree);
        }
        if (workers > 1 && n > kChunkRows)
            pool_ = std::make_unique<ThreadPool>(workers);
    }

    // Gershgorin bound of the spectrum: every eigenvalue lies in [0, bound].
    double bound() const { return bound_; }

    MatrixD apply(const MatrixD& x) const
    {
        const Eigen::Index n = a_.rows();
        MatrixD product(n, x.cols());
        // In double precision: single-precision products stall the residuals near 1e-5 of the bound.
        auto chunk = [&](Eigen::Index start) {
            const Eigen::Index rows = std::min(kChunkRows, n - start);
            const MatrixD columns = a_.middleCols(start, rows).cast<double>();
            product.middleRows(start, rows).noalias() = columns.transpose() * x;
        };
        if (pool_) {
            std::vector<std::future<void>> done;
            for (Eigen::Index start = 0; start < n; start += kChunkRows)
                done.push_back(pool_->enqueue(chunk, start));
            for (auto& f : done)
                f.get();
        } else {
            for (Eigen::Index start = 0; start < n; start += kChunkRows)
                chunk(start);
        }
        return shift_.asDiagonal() * x - product;
    }

private:
    const Matrix& a_;
    VectorD shift_;
    double bound_ = 0.0;
    std::unique_ptr<ThreadPool> pool_;
};

// Makes v orthogonal to the first `used` columns of basis (two passes of classical
// Gram-Schmidt) and returns its remaining norm.
double orthogonalise(const MatrixD& basis, Eigen::Index used, VectorD& v)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (used == 0)
            break;
        const VectorD coefficients = basis.leftCols(used).transpose() * v;
        v.noalias() -= basis.leftCols(used) * coefficients;
    }
    return v.norm();
}
} // namespace

EigenPairs smallestLaplacianEigenpairs(const Matrix& affinity, int count, unsigned workers,
                                       int32_t fullDecompositionRows)
{
    const Eigen::Index n = affinity.rows();
    count = int(std::clamp<Eigen::Index>(count, 0, n));
    if (n <= fullDecompositionRows || count == 0)
        return fullDecomposition(affinity, count);

    const LaplacianOperator laplacian(affinity, std::max(1u, workers));
    if (!(laplacian.bound() > 0.0) || !std::isfinite(laplacian.bound()))
        return fullDecomposition(affinity, count);

    const Eigen::Index block = std::min<Eigen::Index>(n, count + 4);
    // A basis this wide without convergence means a spectrum the iteration handles badly.
    const Eigen::Index maxBasis = std::min<Eigen::Index>(n, std::max<Eigen::Index>(60 * block, 600));
    MatrixD basis(n, maxBasis);
    MatrixD images(n, maxBasis); // L times each basis column
    MatrixD projected = MatrixD::Zero(maxBasis, maxBasis);
    std::mt19937 generator(kStartSeed);
    std::normal_distribution<double> normal(0.0, 1.0);
    auto randomVector = [&] {
        VectorD v(n);
        for (Eigen::Index i = 0; i < n; ++i)
            v(i) = normal(generator);
        return v;
    };

    MatrixD candidates(n, block);
    for (Eigen::Index j = 0; j < block; ++j)
        candidates.col(j) = randomVector();
    Eigen::Index used = 0;
    while (used + block <= maxBasis) {
        // Orthonormalise the next block against the basis; directions the Krylov space has
        // exhausted are replaced by random ones.
        for (Eigen::Index j = 0; j < block; ++j) {
            VectorD v = candidates.col(j);
            const double before = v.norm();
            double after = orthogonalise(basis, used + j, v);
            for (int attempt = 0; attempt < 4 && !(after > 1e-8 * before && after > 0.0); ++attempt) {
                v = randomVector();
                after = orthogonalise(basis, used + j, v);
            }
            if (!(after > 0.0))
                return fullDecomposition(affinity, count);
            basis.col(used + j) = v / after;
        }
        const MatrixD image = laplacian.apply(basis.middleCols(used, block));
        images.middleCols(used, block) = image;
        const Eigen::Index width = used + block;
        const MatrixD column = basis.leftCols(width).transpose() * image;
        projected.block(0, used, width, block) = column;
        projected.block(used, 0, block, width) = column.transpose();
        projected.block(used, used, block, block) =
            0.5 * (column.bottomRows(block) + column.bottomRows(block).transpose());
        used = width;

        Eigen::SelfAdjointEigenSolver<MatrixD> ritz(projected.topLeftCorner(used, used), Eigen::ComputeEigenvectors);
        const MatrixD y = ritz.eigenvectors().leftCols(count);
        const VectorD theta = ritz.eigenvalues().head(count);
        const MatrixD vectors = basis.leftCols(used) * y;
        const MatrixD residual = images.leftCols(used) * y - vectors * theta.asDiagonal();
        const double worst = residual.colwise().norm().maxCoeff();
        if (worst <= kTolerance * laplacian.bound() || used == n)
            return {theta.cast<float>(), vectors.cast<float>()};
        candidates = image;
    }
    return fullDecomposition(affinity, count);
}

} // namespace loftdiarize
