/*
 * Checks the spectral clustering chain on small inputs whose answer is known beforehand: k-means++
 * seeding, k-means, and spectralClustering on an affinity matrix. Repeated calls pass the same
 * seed and must agree exactly. Which number a group gets is left open, so the grouping tests
 * compare how many labels there are and which rows share one.
 */
#include "ClusteringFixtures.h"

#include "loftdiarize/clustering/LaplacianClustering.h"

#include <gtest/gtest.h>

using namespace loftdiarize;

TEST(Spectral, KMeansPlusPlusWithSeedZeroIsBitReproducible)
{
    const Matrix x = toEigenMatrix(clusteringtest::drawAround(3, 20, 8, 0.2f, 11));
    const auto first = kMeansPlusPlus(x, 3, 0, 30);
    const auto second = kMeansPlusPlus(x, 3, 0, 30);
    EXPECT_EQ(first.second, second.second);
    EXPECT_EQ(std::memcmp(first.first.data(), second.first.data(), sizeof(float) * size_t(first.first.size())), 0);
    // Distinct rows: k-means++ never picks a row twice while others remain far away.
    EXPECT_EQ(clusteringtest::distinct(first.second), 3u);
    EXPECT_EQ(kMeans(x, 3, 15, 0, 1.0), kMeans(x, 3, 15, 0, 1.0));
    EXPECT_TRUE(clusteringtest::groupsSeparated(kMeans(x, 3, 15, 0, 0.0), 3, 20));
}

TEST(Spectral, CoincidentSamplesPickRowZero)
{
    const Matrix x = Matrix::Ones(5, 2);
    const auto [centres, indices] = kMeansPlusPlus(x, 2, 0, 30);
    // All distances to the first centre are zero here, which leaves nothing to weight a draw by;
    // the second pick must then be row 0.
    EXPECT_EQ(indices[1], 0);
}

TEST(Spectral, RejectsInvalidClusterCountsAndShapes)
{
    const Matrix a = Matrix::Identity(3, 3);
    EXPECT_NO_THROW(spectralClustering({3, 1, 1}, a));
    EXPECT_THROW(spectralClustering({4, 1, 1}, a), std::invalid_argument);
    EXPECT_THROW(spectralClustering({0, 1, 1}, a), std::invalid_argument);
    try {
        spectralClustering({2, 1, 1}, Matrix::Ones(3, 4));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Affinity matrix must be square");
    }
    const auto two = spectralClustering({2, 1, 1}, Matrix::Identity(2, 2));
    EXPECT_EQ(clusteringtest::distinct(two), 2u);
}

TEST(Spectral, SeparatesTheBlocksOfAGraph)
{
    Matrix a = Matrix::Zero(9, 9);
    a.block(0, 0, 4, 4).setOnes();
    a.block(4, 4, 5, 5).setOnes();
    // The link joins the blocks into one connected graph, so the cut has to come from the
    // eigenvectors and not from separate components.
    a(3, 4) = a(4, 3) = 0.1f; // one weak link
    const auto labels = spectralClustering({2, 0, 1}, a);
    EXPECT_TRUE(std::all_of(labels.begin(), labels.begin() + 4, [&](int32_t l) { return l == labels[0]; }));
    EXPECT_TRUE(std::all_of(labels.begin() + 4, labels.end(), [&](int32_t l) { return l == labels[4]; }));
    EXPECT_NE(labels[0], labels[4]);
}
