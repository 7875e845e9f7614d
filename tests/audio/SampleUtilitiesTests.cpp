#include "audio/SampleStore.h"
#include "audio/SampleUtilities.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

std::vector<float> mix(const std::vector<float>& a, const std::vector<float>& b)
{
    return mixSamples(a, b);
}

std::vector<int> levels(const std::vector<float>& samples, int count)
{
    return downsampleForWaveform(samples, count);
}

} // namespace

TEST(MixSamples, PadsTheShorterWithZeros)
{
    EXPECT_EQ(mix({1, 2, 3}, {10}), (std::vector<float>{11, 2, 3}));
    EXPECT_EQ(mix({}, {0.5f}), (std::vector<float>{0.5f}));
    EXPECT_EQ(mix({0.25f}, {0.5f, -1}), (std::vector<float>{0.75f, -1}));
    EXPECT_TRUE(mix({}, {}).empty());
}

TEST(DownsampleForWaveform, InterpolatesPicksAndScales)
{
    const auto single = levels({0.5f}, 100);
    ASSERT_EQ(single.size(), 100u);
    for (int v : single)
        EXPECT_EQ(v, 50);

    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 1000.0f;
    const auto picked = levels(ramp, 100);
    ASSERT_EQ(picked.size(), 100u);
    EXPECT_EQ(picked[1], int(0.01f * 100)); // sample 10
    EXPECT_EQ(picked[99], int(0.99f * 100)); // sample 990

    const auto loud = levels({2.0f, -1.0f, 0.5f, 0.0f}, 4);
    EXPECT_EQ(loud, (std::vector<int>{100, 50, 25, 0}));

    EXPECT_TRUE(levels({0.1f}, 0).empty());
    EXPECT_TRUE(levels({}, 10).empty());
    EXPECT_EQ(levels({0.5f, 0.7f}, 1).size(), 1u);
}

TEST(MixSamples, ARangeIsThatPartOfTheWholeSum)
{
    const std::vector<float> a{1, 2, 3, 4, 5};
    const std::vector<float> b{10, 20};
    const auto whole = mixSamples(a, b);
    for (size_t from = 0; from <= 5; ++from)
        for (size_t to = from; to <= 6; ++to) {
            const auto part = mixSamples(a, b, from, to);
            const std::vector<float> expected(whole.begin() + ptrdiff_t(std::min(from, whole.size())),
                                              whole.begin() + ptrdiff_t(std::min(to, whole.size())));
            EXPECT_EQ(std::vector<float>(part.begin(), part.begin() + ptrdiff_t(expected.size())), expected)
                << from << ".." << to;
            EXPECT_EQ(part.size(), to - from); // past both ends: zeros
        }
}

// A read shares the store's memory: it is not a copy, stays unchanged while the store
// grows past its block, and outlives a clear.
TEST(SampleStore, ReadsShareTheSamplesAndStayValid)
{
    SampleStore store;
    std::vector<float> chunk(1000);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = float(i);
    store.append(chunk.data(), chunk.size());
    const SharedSamples first = store.read();
    const SharedSamples again = store.read();
    EXPECT_EQ(first.data(), again.data()); // no copy
    ASSERT_EQ(first.size(), 1000u);

    // Grow well past the first block: the old read keeps its samples.
    for (size_t n = 0; n < SampleStore::initialCapacity * 3 / chunk.size(); ++n)
        store.append(chunk.data(), chunk.size());
    EXPECT_EQ(first.size(), 1000u);
    EXPECT_EQ(first, chunk);
    const SharedSamples grown = store.read();
    EXPECT_GT(grown.size(), SampleStore::initialCapacity * 3 - 1000);
    EXPECT_EQ(grown[grown.size() - 1], 999.0f);

    store.clear();
    EXPECT_TRUE(store.read().empty());
    EXPECT_EQ(grown[123], 123.0f);
}

// At the pace of a capture the larger block is made on the pool: the store moves to it
// with every sample in place, and reads of the old block stay whole.
TEST(SampleStore, GrowthOnThePoolKeepsEverySample)
{
    SampleStore store;
    std::vector<float> chunk(1600);
    float next = 0;
    std::vector<SharedSamples> reads;
    const float* firstBlock = nullptr;
    for (int n = 0; n < 2000; ++n) { // 200 s: three growths past the first 30 s block
        for (float& v : chunk)
            v = next++;
        store.append(chunk.data(), chunk.size());
        store.waitForGrowth();
        if (n % 50 == 0)
            reads.push_back(store.read());
        if (n == 0)
            firstBlock = store.read().data();
    }
    const SharedSamples all = store.read();
    ASSERT_EQ(all.size(), 2000u * 1600u);
    EXPECT_NE(all.data(), firstBlock);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], float(i)) << i;
    for (const SharedSamples& r : reads)
        for (size_t i = 0; i < r.size(); i += 101)
            ASSERT_EQ(r[i], float(i));
}

// One thread appends while others read: every read is a whole prefix of the final data.
TEST(SampleStore, ConcurrentReadsSeeWholePrefixes)
{
    SampleStore store;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> chunk(317);
        float next = 0;
        for (int n = 0; n < 4000; ++n) {
            for (float& v : chunk)
                v = next++;
            store.append(chunk.data(), chunk.size());
        }
        done = true;
    });
    std::vector<SharedSamples> reads;
    while (!done)
        reads.push_back(store.read());
    writer.join();
    for (const SharedSamples& r : reads) {
        ASSERT_EQ(r.size() % 317, 0u);
        for (size_t i = 0; i < r.size(); i += 97)
            ASSERT_EQ(r[i], float(i));
        if (!r.empty())
            ASSERT_EQ(r.back(), float(r.size() - 1));
    }
    EXPECT_EQ(store.size(), 317u * 4000u);
}
