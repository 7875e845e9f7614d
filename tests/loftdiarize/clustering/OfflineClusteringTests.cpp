/*
 * Runs the offline clusterers from embeddings to labels: SpeakerClustering directly, and the AHC
 * and NMESC strategies that makeClusteringStrategy builds. Many inputs are random points around a
 * known number of centres, so a test can check the label count and that the rows of a centre share
 * one label. A SeededRun has to be alive before the clustering call it governs, and its second
 * argument sets the worker count. centroidLinkage is checked on its own against a slow linkage
 * written here.
 */
#include "ClusteringFixtures.h"

#include "loftdiarize/clustering/ClusteringStrategy.h"
#include "loftdiarize/clustering/SpeakerClustering.h"
#include "../LibraryLog.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace loftdiarize;
using clusteringtest::SeededRun;

namespace {
std::vector<int32_t> clusterOffline(const Embeddings& e)
{
    return SpeakerClustering{}.cluster(toEigenMatrix(e), 8, 30, 80, 0.25f, -1.0f, true, 1);
}

// Plain centroid linkage: merge the closest pair of centroids, one step at a time.
std::vector<LinkageRow> bruteForceCentroidLinkage(const std::vector<Eigen::VectorXd>& points)
{
    struct Cluster {
        Eigen::VectorXd centroid;
        int64_t size;
        int64_t id;
    };
    std::vector<Cluster> live;
    for (size_t i = 0; i < points.size(); ++i)
        live.push_back({points[i], 1, int64_t(i)});
    std::vector<LinkageRow> rows;
    const int64_t n = int64_t(points.size());
    for (int64_t k = 0; k + 1 < n; ++k) {
        // Every step searches all pairs afresh, because a merged centroid can lie closer to a
        // neighbour than the distance just merged: in an equilateral triangle of side 1 the first
        // merge is at 1, the second at about 0.866. The strict comparison keeps the first pair
        // found on a tie.
        size_t a = 0, b = 1;
        double best = INFINITY;
        for (size_t i = 0; i < live.size(); ++i)
            for (size_t j = i + 1; j < live.size(); ++j) {
                const double d = (live[i].centroid - live[j].centroid).norm();
                if (d < best) {
                    best = d;
                    a = i;
                    b = j;
                }
            }
        const int64_t size = live[a].size + live[b].size;
        // Rows follow the layout centroidLinkage returns: smaller id, larger id, distance, size.
        // Position in live says nothing about the id once a merged cluster sits at a, hence the
        // min and max.
        rows.push_back(
            {double(std::min(live[a].id, live[b].id)), double(std::max(live[a].id, live[b].id)), best, double(size)});
        Cluster merged{(live[a].centroid * double(live[a].size) + live[b].centroid * double(live[b].size))
                           / double(size),
                       size, n + k};
        // a is smaller than b, so erasing b first leaves index a on the right cluster.
        live.erase(live.begin() + std::ptrdiff_t(b));
        live[a] = merged;
    }
    return rows;
}
} // namespace

TEST(SpeakerClustering, FindsTheNumberOfCentres)
{
    struct Case {
        int centres;
        int perCentre;
    };
    for (const Case c : {Case{2, 20}, Case{4, 10}, Case{2, 100}, Case{4, 50}}) {
        SeededRun seeded(42);
        const auto e = clusteringtest::drawAround(c.centres, c.perCentre, 192, 0.1f, 5u + uint32_t(c.centres));
        const auto labels = clusterOffline(e);
        ASSERT_EQ(labels.size(), e.size());
        EXPECT_EQ(clusteringtest::distinct(labels), size_t(c.centres)) << c.centres << "x" << c.perCentre;
        EXPECT_TRUE(clusteringtest::groupsSeparated(labels, c.centres, c.perCentre)) << c.centres << "x" << c.perCentre;
    }
}

TEST(SpeakerClustering, TinyInputs)
{
    SeededRun seeded(1);
    EXPECT_TRUE(clusterOffline({{1.0f, 0.0f}}).empty());
    EXPECT_TRUE(clusterOffline({}).empty());
    // The log is created before the call whose warning it has to record. Three rows from three
    // separate centres still count as one speaker.
    loftdiarizetest::LibraryLog log;
    const auto three = clusterOffline(clusteringtest::drawAround(3, 1, 8, 0.0f, 2));
    EXPECT_EQ(log.levelOf("Only one speaker detected. Clustering not necessary, skipping."), LOFTDIARIZE_LOG_WARNING);
    EXPECT_EQ(three, (std::vector<int32_t>{0, 0, 0}));
}

TEST(SpeakerClustering, SameLabelsWithOneAndEightWorkers)
{
    struct Case {
        int centres;
        int perCentre;
        float spread;
    };
    // The second input is above the dense limit: sparse graph, Lanczos eigenpairs.
    for (const Case c : {Case{3, 40, 0.2f}, Case{3, 400, 0.05f}}) {
        const auto e = clusteringtest::drawAround(c.centres, c.perCentre, 32, c.spread, 9);
        std::vector<int32_t> one, eight;
        {
            // Each run has its own scope, so that the one-worker SeededRun is gone before the
            // eight-worker one starts from the same seed.
            SeededRun seeded(7, 1);
            one = clusterOffline(e);
        }
        {
            SeededRun seeded(7, 8);
            eight = clusterOffline(e);
        }
        EXPECT_EQ(one, eight) << c.centres << "x" << c.perCentre;
        EXPECT_TRUE(clusteringtest::groupsSeparated(one, c.centres, c.perCentre)) << c.centres << "x" << c.perCentre;
    }
}

TEST(SpeakerClustering, SyntheticSpeakersAreStackedBeforeTheData)
{
    const Matrix e = toEigenMatrix(clusteringtest::drawAround(2, 5, 4, 0.1f, 1));
    const Matrix x = addSyntheticSpeakers(e, 10, 3, 50.0f, 123);
    // 10 data rows plus 3 synthetic speakers of 10 rows each make 40, and the data must be the
    // last 10.
    ASSERT_EQ(x.rows(), 40);
    EXPECT_TRUE(x.bottomRows(10).isApprox(e));
    EXPECT_TRUE(x.isApprox(addSyntheticSpeakers(e, 10, 3, 50.0f, 123)));
}

TEST(AHCClustering, ThreePointLinkage)
{
    // d(0,1) = 1, d(0,2) = 2, d(1,2) = 2
    const auto rows = centroidLinkage({1.0, 2.0, 2.0}, 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (LinkageRow{0, 1, 1, 2}));
    EXPECT_EQ(rows[1][0], 2);
    EXPECT_EQ(rows[1][1], 3);
    // Points 0 and 1 merge first and become id 3. Point 2 is 2 away from both, so its distance to
    // their midpoint is sqrt(4 - 0.25) = sqrt(3.75).
    EXPECT_NEAR(rows[1][2], std::sqrt(3.75), 1e-12);
    EXPECT_EQ(rows[1][3], 3);
}

TEST(AHCClustering, CentroidLinkageMatchesBruteForce)
{
    std::mt19937 rng(2024);
    std::normal_distribution<double> normal;
    for (int trial = 0; trial < 8; ++trial) {
        const int n = 5 + trial * 6;
        std::vector<Eigen::VectorXd> points;
        for (int i = 0; i < n; ++i) {
            Eigen::VectorXd p(5);
            for (int j = 0; j < 5; ++j)
                p(j) = normal(rng);
            points.push_back(p);
        }
        std::vector<double> condensed;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                condensed.push_back((points[size_t(i)] - points[size_t(j)]).norm());
        // The condensed list is the upper triangle row by row, 10 distances for n = 5. Random
        // points make ties unlikely, so ids must match exactly, while distances get a tolerance
        // because centroidLinkage works from distances and never sees the points.
        const auto fast = centroidLinkage(condensed, n);
        const auto slow = bruteForceCentroidLinkage(points);
        ASSERT_EQ(fast.size(), slow.size());
        for (size_t k = 0; k < fast.size(); ++k) {
            EXPECT_EQ(fast[k][0], slow[k][0]) << "n " << n << " step " << k;
            EXPECT_EQ(fast[k][1], slow[k][1]) << "n " << n << " step " << k;
            EXPECT_NEAR(fast[k][2], slow[k][2], 1e-9) << "n " << n << " step " << k;
            EXPECT_EQ(fast[k][3], slow[k][3]);
        }
    }
}

TEST(AHCClustering, LabelsGroupsAndEdgeCases)
{
    AHCClustering ahc(12, 1, 10, 0.7045654963945799);
    // Twenty embeddings in two orthogonal groups of ten.
    Embeddings twenty;
    for (int i = 0; i < 20; ++i) {
        std::vector<float> e(4, 0.0f);
        e[i < 10 ? 0 : 1] = 1.0f;
        // The third component, at most 0.009, keeps the rows of a group from being identical
        // without blurring the two groups.
        e[2] = 0.001f * float(i % 10);
        twenty.push_back(e);
    }
    const auto labels = ahc.cluster(twenty);
    EXPECT_TRUE(clusteringtest::groupsSeparated(labels, 2, 10));
    EXPECT_EQ(clusteringtest::distinct(labels), 2u);
    EXPECT_EQ(ahc.getLabels(), labels);

    EXPECT_EQ(ahc.cluster(Embeddings(6, std::vector<float>{0.3f, 0.4f})), std::vector<int32_t>(6, 0));
    // One embedding gives an empty label list but none at all is an error, unlike clusterOffline,
    // which returns empty for both.
    EXPECT_TRUE(ahc.cluster({{1.0f, 2.0f}}).empty());
    EXPECT_THROW(ahc.cluster({}), std::runtime_error);
    try {
        ahc.cluster({{1.0f, 2.0f}, {1.0f}});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Inconsistent number of columns in embeddings");
    }
}

TEST(AHCClustering, SmallClusterJoinsTheNearestLargeOne)
{
    // 12 near (1,0,0), 12 near (0,1,0), one point between but nearer the first group.
    Embeddings e;
    for (int i = 0; i < 12; ++i)
        e.push_back({1.0f, 0.01f * float(i), 0.0f});
    for (int i = 0; i < 12; ++i)
        e.push_back({0.01f * float(i), 1.0f, 0.0f});
    // Its cosine is about 0.60 to the first axis and 0.30 to the second, and a cluster of one is
    // too small to stand alone.
    e.push_back({0.6f, 0.3f, 0.75f});
    AHCClustering ahc(12, 1, 10, 0.7045654963945799);
    const auto labels = ahc.cluster(e);
    ASSERT_EQ(labels.size(), e.size());
    EXPECT_EQ(clusteringtest::distinct(labels), 2u);
    EXPECT_EQ(labels.back(), labels.front());
}

TEST(AHCClustering, SecondCallEqualsAFreshStrategy)
{
    const auto big = clusteringtest::drawAround(3, 40, 16, 0.1f, 4);
    const auto small = clusteringtest::drawAround(2, 8, 16, 0.1f, 6);
    auto reused = makeClusteringStrategy("AHC");
    reused->cluster(small); // lowers the effective minimum for that call only
    EXPECT_EQ(reused->cluster(big), makeClusteringStrategy("AHC")->cluster(big));
    EXPECT_EQ(static_cast<AHCClustering&>(*reused).minClusterSize(), 12);
}

TEST(ClusteringStrategy, FactoryAcceptsExactNamesOnly)
{
    // The strategy lives only until the end of the comparison, so the cast pointer is tested for
    // null and not kept.
    EXPECT_NE(dynamic_cast<AHCClustering*>(makeClusteringStrategy("AHC").get()), nullptr);
    EXPECT_NE(dynamic_cast<NMESCClustering*>(makeClusteringStrategy("NMESC").get()), nullptr);
    for (const char* bad : {"ahc", "nmesc", "", "NMESC "}) {
        try {
            makeClusteringStrategy(bad);
            FAIL() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid clustering type");
        }
    }
}

TEST(ClusteringStrategy, NmescStoresTheLastCall)
{
    SeededRun seeded(3);
    auto nmesc = makeClusteringStrategy("NMESC");
    EXPECT_TRUE(nmesc->getLabels().empty());
    // A single embedding yields no labels, and the stored ones must stay empty too.
    EXPECT_TRUE(nmesc->cluster({{1.0f, 0.0f}}).empty());
    EXPECT_TRUE(nmesc->getLabels().empty());
    const auto e = clusteringtest::drawAround(2, 30, 192, 0.1f, 8);
    const auto labels = nmesc->cluster(e);
    EXPECT_EQ(nmesc->getLabels(), labels);
    EXPECT_TRUE(clusteringtest::groupsSeparated(labels, 2, 30));
}
