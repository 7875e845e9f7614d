/*
 * Checks the steps that turn embeddings into a speaker count: cosine affinity, masks of the
 * nearest neighbours, connectivity, eigengaps, and the NMESC search over neighbour counts p. Small
 * matrices with answers that can be worked out by hand cover the single steps. Larger drawn groups
 * check that subsampling, worker counts and shared ranking leave the results as they should be.
 */
#include "ClusteringFixtures.h"

#include "loftdiarize/clustering/Affinity.h"

#include <gtest/gtest.h>

using namespace loftdiarize;

namespace {
using clusteringtest::blockDiagonal;

// The candidate list depends on the row count and the settings, not on the affinities, so an
// identity matrix of the right size will do.
NMESC searchOver(int rows, float ratio, int volume, float fixedThreshold, bool sparse = true)
{
    return NMESC(Matrix::Identity(rows, rows), 8, ratio, false, -1, sparse, volume, fixedThreshold, false, false, 1);
}
} // namespace

TEST(Affinity, PValueListTable)
{
    struct Case {
        int rows;
        float ratio;
        int volume;
        float fixedThreshold;
        std::vector<int32_t> expected;
    };
    std::vector<int32_t> upTo25;
    for (int p = 1; p <= 25; ++p)
        upTo25.push_back(p);
    // 100 rows at ratio 0.25 allow 25 neighbours, fewer than the volume of 30, so each p from 1 to
    // 25 is listed. A positive fixed threshold leaves a single candidate.
    const std::vector<Case> cases = {
        {6, 0.25f, 30, -1.0f, {1, 2}},
        {100, 0.25f, 30, -1.0f, upTo25},
        {5, 0.25f, 30, 0.25f, {2}},
    };
    for (const Case& c : cases) {
        NMESC search = searchOver(c.rows, c.ratio, c.volume, c.fixedThreshold);
        EXPECT_EQ(search.buildPValueList(), c.expected) << "rows " << c.rows;
    }
    NMESC large = searchOver(300, 0.25f, 30, -1.0f);
    const auto list = large.buildPValueList();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(large.maxNeighbours(), 75);
    // 300 * 0.25 = 75 exceeds the volume, so 30 values are spread over 1 to 75. The step is 74 /
    // 29, about 2.55, giving 1, 3.55, 6.10, 8.66, 11.21, cut to whole numbers.
    EXPECT_EQ((std::vector<int32_t>(list.begin(), list.begin() + 5)), (std::vector<int32_t>{1, 3, 6, 8, 11}));
    EXPECT_EQ(list.back(), 75);
    EXPECT_TRUE(std::adjacent_find(list.begin(), list.end()) == list.end());
}

TEST(Affinity, EigengapCountsBlocksOfBlockDiagonalGraphs)
{
    // A graph Laplacian has one zero eigenvalue per connected block, so for {4, 6, 5} the largest
    // gap follows the third eigenvalue.
    for (const auto& sizes : std::vector<std::vector<int>>{{5, 5}, {4, 6, 5}, {3, 3, 3, 3}}) {
        const EigengapResult r = eigengapSpeakerCount(blockDiagonal(sizes), 8);
        EXPECT_EQ(r.speakerCount, int32_t(sizes.size()));
        EXPECT_EQ(r.gaps.size(), r.eigenvalues.size() - 1);
    }
    // A 4-node graph offers only 3 gaps to look at.
    EXPECT_EQ(eigengapSpeakerCount(blockDiagonal({1, 1, 1, 1}), 8).gaps.size(), 3);
}

TEST(Affinity, CosineAffinityScalingAndEqualValues)
{
    Matrix one(1, 3);
    one << 1, 2, 3;
    EXPECT_EQ(cosineAffinityMatrix(one), Matrix::Ones(1, 1));

    Matrix two(2, 2);
    // The rows (1, 0) and (1, 1) have cosine 0.707. Scaling the range 0.707 to 1 onto 0 to 1
    // leaves the identity.
    two << 1, 0, 1, 1;
    EXPECT_TRUE(cosineAffinityMatrix(two).isApprox(Matrix::Identity(2, 2)));

    // A matrix of equal values does not divide by zero.
    const Matrix a = minMaxNormalize(Matrix::Constant(3, 3, 0.7f));
    EXPECT_TRUE(a.allFinite());
    EXPECT_TRUE(a.isApprox(Matrix::Ones(3, 3)));

    EXPECT_THROW(cosineSimilarityMatrix(Matrix::Ones(2, 3), Matrix::Ones(2, 4), 1e-4f), std::invalid_argument);
}

TEST(Affinity, NeighbourMaskTiesPreferTheLastColumn)
{
    const Matrix equal = Matrix::Constant(3, 3, 0.5f);
    const Matrix mask = kNearestMask(equal, 1, "binary");
    for (int row = 0; row < 3; ++row) {
        // Each row picks column 2 as its one neighbour, and the mask is symmetric, so row 2 is
        // filled as well.
        EXPECT_EQ(mask(row, 2), 1.0f);
        EXPECT_EQ(mask(2, row), 1.0f);
    }
    EXPECT_EQ(mask(0, 0), 0.0f);
    EXPECT_THROW(kNearestMask(equal, 1, "cubic"), std::runtime_error);
}

TEST(Affinity, ReachabilityAndIntegerMode)
{
    EXPECT_FALSE(isFullyConnected(blockDiagonal({2, 2})));
    // Node 0 reaches node 3 only through 1 and 2, so direct links alone would not show that the
    // graph is connected.
    Matrix chain = Matrix::Zero(4, 4);
    for (int i = 0; i < 3; ++i)
        chain(i, i + 1) = chain(i + 1, i) = 1.0f;
    EXPECT_TRUE(isFullyConnected(chain));

    IntMatrix m(3, 2);
    // Columns are examined separately: 2, 1, 1 has mode 1, last seen in row 2, and 5, 5, 2 has
    // mode 5, last seen in row 1.
    m << 2, 5, 1, 5, 1, 2;
    const auto [modes, last] = integerMode(m, ModeDirection::down);
    EXPECT_EQ(modes(0, 0), 1);
    EXPECT_EQ(last(0, 0), 2);
    EXPECT_EQ(modes(0, 1), 5);
    EXPECT_EQ(last(0, 1), 1);
    EXPECT_EQ(modeOf({3, 4, 3, 4}), 3); // ties go to the smaller value
}

TEST(Affinity, EstimateOnSubsampledMatrixScalesPBack)
{
    // 1100 rows of two well separated groups: r = 2, the search runs on 550 rows.
    const auto embeddings = clusteringtest::drawAround(2, 550, 16, 0.05f, 3);
    const Matrix a = cosineAffinityMatrix(toEigenMatrix(embeddings));
    NMESC search(a, 8, 0.25f, true, 512, true, 30, -1.0f, true, true, 4);
    const auto [count, p] = search.estimate();
    EXPECT_EQ(search.matrix().rows(), 550);
    EXPECT_EQ(count, 2);
    // The p found on the 550 rows is multiplied by r = 2, so it must be even.
    EXPECT_EQ(p % 2, 0);
}

TEST(Affinity, RankedAndParallelMasksMatchThePlainOnes)
{
    // Above the row count from which masks are ranked on a pool.
    const Matrix large = cosineAffinityMatrix(toEigenMatrix(clusteringtest::drawAround(3, 350, 8, 0.3f, 4)));
    for (const char* method : {"binary", "drop", "sigmoid"})
        EXPECT_EQ(kNearestMask(large, 40, method, 8), kNearestMask(large, 40, method, 1)) << method;
    EXPECT_EQ(affinityGraph(large, 40, 8), affinityGraph(large, 40, 1));

    // The search ranks every row once for all its candidates; scores equal those of fresh graphs.
    const Matrix a = cosineAffinityMatrix(toEigenMatrix(clusteringtest::drawAround(3, 40, 8, 0.3f, 5)));
    // fresh never runs estimate(), so its scores do not draw on a ranking left by a search.
    NMESC fresh(a, 8, 0.25f, false, -1, true, 30, -1.0f, false, false, 1);
    NMESC searched(a, 8, 0.25f, false, -1, true, 30, -1.0f, false, false, 1);
    searched.estimate();
    ASSERT_GT(searched.pValueList().size(), 1u);
    for (int32_t p : searched.pValueList())
        EXPECT_EQ(searched.scorePValue(p), fresh.scorePValue(p)) << "p " << p;
    EXPECT_EQ(searched.scorePValue(0), fresh.scorePValue(0)); // p < 1 scores A itself
}
