/*
 * Holds the sparse clustering path, used for long inputs, against the dense one on the same data.
 * It goes up the chain: CosineRows and the neighbour graph, the iterative eigensolver on sparse
 * graphs, spectral labels, and the whole SpeakerClustering call. Results from one and eight
 * workers must be identical, while the two paths may number their clusters differently and are
 * compared through sameClusters. The last test starts a separate program under a memory limit and
 * reads its exit status.
 */
#include "ClusteringFixtures.h"

#include "loftdiarize/clustering/ClusteringStrategy.h"
#include "loftdiarize/clustering/Eigensolver.h"
#include "loftdiarize/clustering/LaplacianClustering.h"
#include "loftdiarize/clustering/SparseAffinity.h"
#include "loftdiarize/clustering/SpeakerClustering.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <limits>
#include <cstring>
#include <map>
#include <numeric>

using namespace loftdiarize;

namespace {
// Each label of `a` paired with the label of `b` it meets most; true when that pairing is one to
// one and every window follows it.
bool sameClusters(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    if (a.size() != b.size())
        return false;
    // emplace keeps an entry that exists, so the first window fixes the partner of its label and
    // later ones must agree. The backward map catches merged labels: a = 0 0 1 with b = 1 1 1
    // passes forward but fails backward at the third window.
    std::map<int32_t, int32_t> forward, backward;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto f = forward.emplace(a[i], b[i]).first;
        const auto g = backward.emplace(b[i], a[i]).first;
        if (f->second != b[i] || g->second != a[i])
            return false;
    }
    return true;
}

Embeddings groups(const std::vector<int>& sizes, int dimension, float spread, uint32_t seed)
{
    Embeddings e;
    for (size_t g = 0; g < sizes.size(); ++g) {
        // Each group is drawn around a single centre, so it needs a seed of its own to land apart
        // from the others.
        const auto group = clusteringtest::drawAround(1, sizes[g], dimension, spread, seed + uint32_t(g));
        e.insert(e.end(), group.begin(), group.end());
    }
    return e;
}

// Blocks of the given sizes, each pair inside a block joined with probability `inside`, pairs
// of different blocks with probability `between`; symmetric, weight 1.
Matrix randomBlockGraph(const std::vector<int>& sizes, float inside, float between, uint32_t seed)
{
    std::vector<int> block;
    for (size_t b = 0; b < sizes.size(); ++b)
        block.insert(block.end(), size_t(sizes[b]), int(b));
    const int n = int(block.size());
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Matrix a = Matrix::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (unit(rng) < (block[size_t(i)] == block[size_t(j)] ? inside : between))
                a(i, j) = a(j, i) = 1.0f;
    // Shuffle the rows so that the blocks are not contiguous.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    // Rows and columns are moved by the same order, so the matrix stays symmetric and only the
    // numbering of the nodes changes.
    Matrix shuffled(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            shuffled(i, j) = a(order[size_t(i)], order[size_t(j)]);
    return shuffled;
}

// Size limits passed to the solver to force a path: 0 sends every graph to the iteration,
// INT32_MAX solves every matrix in full.
constexpr int32_t kAlwaysIterate = 0;
constexpr int32_t kAlwaysFull = INT32_MAX;
} // namespace

TEST(SparseAffinity, GraphEqualsTheDenseNeighbourGraph)
{
    struct Case {
        const char* name;
        Embeddings embeddings;
        std::vector<int> ps;
    };
    // Rows 0 to 2 get ten extra copies each, which makes 120 rows in all.
    Embeddings repeated = groups({40, 50}, 16, 0.3f, 3);
    // Equal rows give equal similarities: the ties go to the larger column.
    for (size_t i = 0; i < 30; ++i)
        repeated.push_back(repeated[i % 3]);
    Embeddings flat(50, std::vector<float>{0.5f, 0.5f});
    // The first case has 400 rows and p goes on to 399, 400 and 1000, so asking for all neighbours
    // or more must work too.
    const std::vector<Case> cases = {
        {"three groups", groups({100, 130, 170}, 24, 0.3f, 1), {1, 2, 7, 60, 150, 399, 400, 1000}},
        {"repeated rows", repeated, {1, 3, 10, 45}},
        {"all rows equal", flat, {1, 7, 49}},
    };
    for (const Case& c : cases) {
        const Matrix e = toEigenMatrix(c.embeddings);
        const Matrix dense = cosineAffinityMatrix(e);
        const CosineRows one(e, 1), eight(e, 8);
        for (int p : c.ps) {
            SCOPED_TRACE(std::string(c.name) + " p " + std::to_string(p));
            const SparseGraph g = sparseAffinityGraph(one, p);
            EXPECT_EQ(toDenseMatrix(g), affinityGraph(dense, p));
            // Only the upper triangle is stored.
            for (int i = 0; i < g.outerSize(); ++i)
                for (SparseGraph::InnerIterator it(g, i); it; ++it)
                    ASSERT_GE(it.col(), i);
            const SparseGraph h = sparseAffinityGraph(eight, p);
            // memcmp reads as many indices from h as g has, so the counts have to match first.
            ASSERT_EQ(g.nonZeros(), h.nonZeros());
            EXPECT_EQ(std::memcmp(g.innerIndexPtr(), h.innerIndexPtr(), sizeof(int32_t) * size_t(g.nonZeros())), 0);
        }
    }
}

TEST(SparseAffinity, SampledEntriesAndConversions)
{
    const Matrix e = toEigenMatrix(groups({30, 41}, 8, 0.4f, 2));
    const Matrix raw = cosineSimilarityMatrix(e, e, 3.5e-4f);
    const CosineRows rows(e, 2);
    for (int r : {1, 2, 5}) {
        const Matrix s = rows.sampled(r);
        // Sampling takes every r-th row and column and drops the remainder: 71 rows give 35 for r
        // = 2 and 14 for r = 5.
        ASSERT_EQ(s.rows(), e.rows() / r);
        for (Eigen::Index i = 0; i < s.rows(); ++i)
            for (Eigen::Index j = 0; j < s.cols(); ++j)
                EXPECT_NEAR(s(i, j), raw(r * i, r * j), 1e-6f);
    }
    EXPECT_TRUE(rows.block(10, 5, 20).isApprox(raw.block(10, 20, 5, raw.cols() - 20)));
    EXPECT_EQ(subsampleFactor(1000, 512), 1);
    EXPECT_EQ(subsampleFactor(1024, 512), 2);
    // The division rounds down, 28800 / 512 = 56; a limit of 0 means no subsampling.
    EXPECT_EQ(subsampleFactor(28800, 512), 56);
    EXPECT_EQ(subsampleFactor(28800, 0), 1);

    Matrix weighted = (0.5f * (raw + raw.transpose())).cwiseAbs();
    weighted(3, 4) = weighted(4, 3) = 0.0f;
    EXPECT_EQ(toDenseMatrix(toSparseGraph(weighted)), weighted);
    Matrix broken = e;
    broken(7, 3) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(CosineRows(broken, 1), std::invalid_argument);
    broken(7, 3) = std::numeric_limits<float>::infinity();
    EXPECT_THROW(CosineRows(broken, 1), std::invalid_argument);
    // The upper triangle with its diagonal has 71 x 72 / 2 = 2556 entries, less the zeroed pair,
    // which would be stored once.
    EXPECT_EQ(toSparseGraph(weighted).nonZeros(), (weighted.rows() * (weighted.rows() + 1)) / 2 - 1);
}

TEST(SparseClustering, RandomBlockGraphsGetTheDenseLabels)
{
    struct Case {
        std::vector<int> sizes;
        float inside;
        float between;
    };
    const std::vector<Case> cases = {
        {{300, 420, 500}, 0.2f, 0.01f},
        {{200, 260, 330, 410}, 0.3f, 0.02f},
        {{150, 180, 210, 240, 270, 300}, 0.25f, 0.01f},
        {{700, 900}, 0.05f, 0.005f},
        // Two blocks with no edge between them: components taken apart before the iteration.
        {{250, 350, 450}, 0.2f, 0.0f},
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        const Matrix dense = randomBlockGraph(c.sizes, c.inside, c.between, seed++);
        const SparseGraph sparse = toSparseGraph(dense);
        const int k = int(c.sizes.size());
        SCOPED_TRACE(std::to_string(k) + " blocks, seed " + std::to_string(seed - 1));
        const auto full = spectralClustering({k, 1, 1, kAlwaysFull}, dense);
        const auto iterated = spectralClustering({k, 1, 1, kAlwaysIterate}, sparse);
        EXPECT_EQ(clusteringtest::distinct(full), size_t(k));
        EXPECT_TRUE(sameClusters(full, iterated));

        const EigenPairs exact = smallestLaplacianEigenpairs(dense, k + 1, 1, kAlwaysFull);
        const EigenPairs one = smallestLaplacianEigenpairs(sparse, k + 1, 1, kAlwaysIterate);
        const EigenPairs eight = smallestLaplacianEigenpairs(sparse, k + 1, 8, kAlwaysIterate);
        // The relative test measures against the size of the whole vector; the absolute one takes
        // over when the values are all close to zero.
        EXPECT_TRUE(one.values.isApprox(exact.values, 1e-4f) || (one.values - exact.values).norm() < 1e-3f)
            << one.values.transpose() << " / " << exact.values.transpose();
        EXPECT_EQ(std::memcmp(one.vectors.data(), eight.vectors.data(), sizeof(float) * size_t(one.vectors.size())), 0);
    }
}

TEST(SparseClustering, ComponentsBeyondTheCountAreTheLargestOnes)
{
    // Six separate blocks, three eigenpairs asked: all zero, on the three largest blocks.
    const SparseGraph g = toSparseGraph(clusteringtest::blockDiagonal({200, 500, 300, 600, 100, 400}));
    const EigenPairs pairs = smallestLaplacianEigenpairs(g, 3, 4, kAlwaysIterate);
    EXPECT_TRUE(pairs.values.isZero());
    // The sizes put the blocks at 0, 200, 700, 1000, 1600 and 1700. The largest, 600 rows, comes
    // first, then 500 and 400, and each vector has unit length: 1 / sqrt(600) on the rows of the
    // first.
    const std::vector<std::pair<int, int>> expectedRows = {{1000, 1600}, {200, 700}, {1700, 2100}};
    for (int c = 0; c < 3; ++c) {
        const auto [from, to] = expectedRows[size_t(c)];
        const float value = 1.0f / std::sqrt(float(to - from));
        for (Eigen::Index i = 0; i < g.rows(); ++i)
            ASSERT_FLOAT_EQ(pairs.vectors(i, c), i >= from && i < to ? value : 0.0f) << "column " << c << " row " << i;
    }
}

TEST(SparseClustering, LongInputsGetTheLabelsOfTheDensePath)
{
    struct Case {
        std::vector<int> sizes;
        float spread;
    };
    for (const Case& c :
         {Case{{500, 700, 900}, 0.1f}, Case{{400, 450, 500, 550, 600}, 0.15f}, Case{{1300, 1800}, 0.12f}}) {
        const Matrix e = toEigenMatrix(groups(c.sizes, 32, c.spread, 21));
        SCOPED_TRACE(std::to_string(e.rows()) + " rows");
        SpeakerClustering dense;
        // No input here is longer than this, so this instance stays on the dense path; the others
        // keep their default limit.
        dense.denseRows = INT32_MAX;
        std::vector<int32_t> reference, one, eight;
        {
            clusteringtest::SeededRun seeded(5, 1);
            reference = dense.cluster(e, 8, 30, 80, 0.25f, -1.0f, true, 1);
            // one is the second call under its seed and eight the first under the same seed, so
            // their equality also requires that a call not depend on the one before it.
            one = SpeakerClustering{}.cluster(e, 8, 30, 80, 0.25f, -1.0f, true, 1);
        }
        {
            clusteringtest::SeededRun seeded(5, 8);
            eight = SpeakerClustering{}.cluster(e, 8, 30, 80, 0.25f, -1.0f, true, 1);
        }
        EXPECT_EQ(clusteringtest::distinct(reference), c.sizes.size());
        EXPECT_TRUE(sameClusters(reference, one));
        EXPECT_EQ(one, eight);
    }
}

TEST(SparseClustering, FourHoursRunUnderTwoGigabytesOfAddressSpace)
{
    // A fresh process, so that nothing of the earlier tests counts against the limit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The cast comes before the shift because 2 << 30 does not fit in a 32-bit int. The limit,
        // 2147483648 bytes, survives execl, and the new program image carries none of this
        // process's memory.
        const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        execl(SAYLOFT_FOUR_HOURS_RUN, SAYLOFT_FOUR_HOURS_RUN, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers or
        // flushing the buffers the child got from the test process.
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal must stop
    // the test here.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong labels, 2: an exception (out of memory), 3: no limit, 4: no program";
}
