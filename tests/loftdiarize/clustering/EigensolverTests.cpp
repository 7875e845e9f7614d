#include "ClusteringFixtures.h"

#include "loftdiarize/clustering/Eigensolver.h"
#include "loftdiarize/clustering/LaplacianClustering.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace loftdiarize;

namespace {
constexpr int32_t kAlwaysIterate = 0;
constexpr int32_t kAlwaysFull = INT32_MAX;

Matrix randomSymmetric(int n, float density, bool weighted, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Matrix a = Matrix::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            if (unit(rng) < density)
                a(i, j) = a(j, i) = weighted ? unit(rng) : 1.0f;
    return a;
}

// Groups of different sizes: equal groups would lie at equal distances in the spectral
// embedding, and rounding alone would then decide the order in which k-means++ numbers them.
Matrix neighbourGraph(const std::vector<int>& sizes, float spread, int p, uint32_t seed)
{
    loftdiarize::Embeddings e;
    for (size_t g = 0; g < sizes.size(); ++g) {
        const auto group = clusteringtest::drawAround(1, sizes[g], 24, spread, seed + uint32_t(g));
        e.insert(e.end(), group.begin(), group.end());
    }
    return affinityGraph(cosineAffinityMatrix(toEigenMatrix(e)), p);
}

// Position + 1 of the largest of the first maxSpeakers gaps, the first one on ties.
int32_t countFromEigenvalues(const Eigen::VectorXf& values, int maxSpeakers)
{
    int32_t best = 0;
    float bestGap = -1.0f;
    for (int i = 0; i < maxSpeakers && i + 1 < values.size(); ++i)
        if (values(i + 1) - values(i) > bestGap) {
            bestGap = values(i + 1) - values(i);
            best = i + 1;
        }
    return best;
}

struct Case {
    const char* name;
    Matrix affinity;
    int clusters; // 0: no cluster structure, compare the spectrum only
};

std::vector<Case> cases()
{
    return {
        {"random 0/1 graph", randomSymmetric(400, 0.1f, false, 1), 0},
        {"random weighted dense", randomSymmetric(250, 1.0f, true, 2), 0},
        {"3 groups, p-neighbour graph", neighbourGraph({90, 100, 110}, 0.3f, 60, 3), 3},
        {"5 groups, p-neighbour graph", neighbourGraph({60, 70, 80, 90, 100}, 0.1f, 30, 4), 5},
        {"4 disconnected blocks", clusteringtest::blockDiagonal({70, 90, 60, 100}), 4},
        {"3 noisy groups", neighbourGraph({100, 120, 140}, 0.25f, 40, 6), 3},
        {"complete graph", Matrix::Ones(120, 120), 0},
    };
}
} // namespace

TEST(Eigensolver, IterationAgreesWithTheFullDecomposition)
{
    const int maxSpeakers = 8;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Matrix laplacian = graphLaplacian(c.affinity);
        const auto [allValues, allVectors] = symmetricEigenDecomposition(laplacian);
        const EigenPairs fast = smallestLaplacianEigenpairs(c.affinity, maxSpeakers + 1, 4, kAlwaysIterate);
        ASSERT_EQ(fast.values.size(), maxSpeakers + 1);
        ASSERT_EQ(fast.vectors.rows(), c.affinity.rows());
        ASSERT_EQ(fast.vectors.cols(), maxSpeakers + 1);

        // The full single-precision solve itself is only accurate to about 1e-5 of the spectrum.
        const float tolerance = 1e-4f * std::max(1.0f, allValues.maxCoeff());
        for (int i = 0; i <= maxSpeakers; ++i)
            EXPECT_NEAR(fast.values(i), allValues(i), tolerance) << "eigenvalue " << i;
        EXPECT_EQ(countFromEigenvalues(fast.values, maxSpeakers), countFromEigenvalues(allValues, maxSpeakers));

        // Orthonormal eigenvectors.
        const Matrix gram = fast.vectors.transpose() * fast.vectors;
        EXPECT_TRUE(gram.isApprox(Matrix::Identity(maxSpeakers + 1, maxSpeakers + 1), 1e-4f));
        const Matrix residual = laplacian * fast.vectors - fast.vectors * fast.values.asDiagonal();
        EXPECT_LT(residual.colwise().norm().maxCoeff(), tolerance);

        if (c.clusters > 0) {
            EXPECT_EQ(countFromEigenvalues(fast.values, maxSpeakers), c.clusters);
            const auto full = spectralClustering({c.clusters, 1, 1, kAlwaysFull}, c.affinity);
            const auto iterated = spectralClustering({c.clusters, 1, 1, kAlwaysIterate}, c.affinity);
            EXPECT_EQ(iterated, full);
            EXPECT_EQ(clusteringtest::distinct(iterated), size_t(c.clusters));
        }
    }
}

TEST(Eigensolver, WorkerCountDoesNotChangeTheResult)
{
    // Large enough for several product chunks.
    const Matrix a = neighbourGraph({250, 300, 350, 300}, 0.5f, 150, 8);
    const EigenPairs one = smallestLaplacianEigenpairs(a, 5, 1, kAlwaysIterate);
    const EigenPairs eight = smallestLaplacianEigenpairs(a, 5, 8, kAlwaysIterate);
    ASSERT_EQ(one.vectors.size(), eight.vectors.size());
    EXPECT_EQ(std::memcmp(one.values.data(), eight.values.data(), sizeof(float) * size_t(one.values.size())), 0);
    EXPECT_EQ(std::memcmp(one.vectors.data(), eight.vectors.data(), sizeof(float) * size_t(one.vectors.size())), 0);
}

TEST(Eigensolver, SmallGraphsAndCountsAtTheEdges)
{
    // At or below the row limit the full decomposition answers, exactly as before.
    const Matrix a = neighbourGraph({30, 35}, 0.3f, 10, 5);
    const auto [values, vectors] = symmetricEigenDecomposition(graphLaplacian(a));
    const EigenPairs small = smallestLaplacianEigenpairs(a, 3, 4);
    EXPECT_EQ(small.values, Eigen::VectorXf(values.head(3)));
    EXPECT_EQ(small.vectors, Matrix(vectors.leftCols(3)));

    // Asking for every eigenpair, or for more than there are, is clamped to the rows.
    const Matrix tiny = clusteringtest::blockDiagonal({3, 4});
    EXPECT_EQ(smallestLaplacianEigenpairs(tiny, 7, 1, kAlwaysIterate).values.size(), 7);
    EXPECT_EQ(smallestLaplacianEigenpairs(tiny, 20, 1, kAlwaysIterate).values.size(), 7);
    EXPECT_EQ(smallestLaplacianEigenpairs(tiny, 0, 1, kAlwaysIterate).values.size(), 0);
    // A graph without edges has the zero Laplacian.
    const EigenPairs empty = smallestLaplacianEigenpairs(Matrix::Zero(50, 50), 3, 1, kAlwaysIterate);
    EXPECT_TRUE(empty.values.isZero());
}
