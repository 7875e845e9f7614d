/*
 * Checks how speech regions are cut into overlapping windows, turned into features, sent to the
 * embedding model in batches and put back together in window order. A scripted model stands in for
 * the network in most tests, and its output identifies the window it was given. The last test uses
 * real ONNX models, and also covers batch packing and errors.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize/pipeline/RecordingProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace loftdiarize;

namespace {
// One embedding per matrix: its frame count and its first value; later calls finish first.
class ScriptedEmbeddingModel : public EmbeddingModel {
public:
    // The first call sleeps 20 ms, the second 15, the third 10, down to 0 from the fifth on. If
    // calls overlap, results arrive in reverse, so code that collected them by completion would
    // mix up the windows.
    std::vector<std::vector<float>> embed(const std::vector<FeatureMatrix>& batch) const override
    {
        const int call = calls_++;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 20 - 5 * call)));
        std::vector<std::vector<float>> out;
        for (const auto& m : batch)
            out.push_back({float(m.size()), m.front().front()});
        return out;
    }

private:
    // Mutable because embed is const, and atomic because calls may come from several threads.
    mutable std::atomic<int> calls_{0};
};

// The fixed seed makes each call with the same length return the same samples.
std::vector<float> noise(size_t n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    std::vector<float> out(n);
    for (float& v : out)
        v = u(rng);
    return out;
}

// Uses windows of 1 s every 0.5 s, that is 16000 samples stepped by 8000, and a minimum region
// length of 0.255 s, or 4080 samples.
std::vector<EmbeddingWindow> windowsOf(const std::vector<timestamp_t>& regions, size_t samples, int batch = 8)
{
    ScriptedEmbeddingModel model;
    RecordingProcessor processor(model, batch, 16000, 1.0f, 0.5f, 0.255f);
    return processor.processRecording(noise(samples), regions).windows;
}
} // namespace

TEST(RecordingProcessor, WindowCuttingTable)
{
    using W = std::vector<EmbeddingWindow>;
    // The first window that would run past the region's end is cut to it and is the last one. Here
    // 16000 to 32000 becomes 16000 to 30000, and no window starts at 24000.
    EXPECT_EQ(windowsOf({{0, 30000}}, 30000), (W{{0, 16000}, {8000, 24000}, {16000, 30000}}));
    EXPECT_EQ(windowsOf({{0, 20000}}, 20000), (W{{0, 16000}, {8000, 20000}}));
    // 4180 - 100 is exactly the 4080 minimum, so the region is kept; one sample fewer, on the next
    // line, and it is dropped.
    EXPECT_EQ(windowsOf({{100, 4180}}, 5000), (W{{100, 4180}}));
    EXPECT_TRUE(windowsOf({{100, 4179}}, 5000).empty());
    EXPECT_TRUE(windowsOf({}, 5000).empty());
}

TEST(RecordingProcessor, ShortRegionAddsNothingToTheNormalisation)
{
    ScriptedEmbeddingModel model;
    RecordingProcessor processor(model, 8, 16000, 1.0f, 0.5f, 0.255f);
    // The second region has 4079 samples, one below the minimum.
    processor.processRecording(noise(40000), {{0, 20000}, {25000, 29079}});
    ASSERT_EQ(processor.regions().size(), 1u);
    // Normalised over the kept region alone: every bin has mean 0.
    const auto& frames = processor.regions()[0].features;
    for (size_t bin = 0; bin < 80; ++bin) {
        double sum = 0;
        for (const auto& f : frames)
            sum += f[bin];
        EXPECT_NEAR(sum / double(frames.size()), 0.0, 1e-3);
    }
}

TEST(RecordingProcessor, BatchesAreSentPerRegionAndEmbeddingsStayInWindowOrder)
{
    ScriptedEmbeddingModel model;
    RecordingProcessor processor(model, 8, 16000, 1.0f, 0.5f, 0.255f);
    // 10 windows, then 3 windows, then a region too short to keep.
    const auto result = processor.processRecording(noise(200000), {{0, 80000}, {100000, 130000}, {150000, 152000}});
    // A batch does not span regions: the 10 windows go out as 8 and 2, and the next region's 3 are
    // not used to fill up the batch of 2.
    EXPECT_EQ(processor.lastBatchSizes(), (std::vector<size_t>{8, 2, 3}));
    ASSERT_EQ(result.windows.size(), 13u);
    ASSERT_EQ(result.embeddings.size(), 13u);
    for (size_t i = 0; i < result.windows.size(); ++i) {
        // Recomputing each window's features shows that embedding i came from window i, by frame
        // count and by first value.
        const FeatureMatrix frames = processor.windowFeatures(result.windows[i]);
        EXPECT_EQ(result.embeddings[i][0], float(frames.size())) << i;
        EXPECT_EQ(result.embeddings[i][1], frames.front().front()) << i;
    }

    ScriptedEmbeddingModel second;
    RecordingProcessor pending(second, 8, 16000, 1.0f, 0.5f, 0.255f);
    // Three windows do not fill a batch of 8, and the region after them is too short to keep. The
    // partial batch must still be sent.
    EXPECT_EQ(pending.processRecording(noise(60000), {{0, 30000}, {40000, 41000}}).embeddings.size(), 3u);
}

TEST(RecordingProcessor, WindowsWithoutFeaturesAreDroppedWithTheirEmbeddings)
{
    // 50 ms windows every 25 ms over a region framed in 8 pieces of one frame each: the later
    // windows start past the last frame and gather nothing.
    ScriptedEmbeddingModel model;
    RecordingProcessor processor(model, 4, 16000, 0.05f, 0.025f, 0.03f);
    testing::internal::CaptureStderr();
    const auto result = processor.processRecording(noise(4000), {{0, 4000}});
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result.windows.empty());
    EXPECT_EQ(result.windows.size(), result.embeddings.size());
    // A window is 800 samples and the step 400, so nine full windows fit in 4000 samples, starting
    // at 0 to 3200. Fewer than 9 means that some were dropped.
    EXPECT_LT(result.windows.size(), 9u);
    for (size_t i = 0; i < result.windows.size(); ++i)
        EXPECT_EQ(result.embeddings[i][0], float(processor.windowFeatures(result.windows[i]).size()));
}

TEST(RecordingProcessor, StandInModelEmbedsEveryWindow)
{
    EmbeddingModel model(diarizationtest::embeddingModel());
    RecordingProcessor processor(model, 8, 16000, 1.5f, 0.75f, 0.255f);
    const auto result = processor.processRecording(diarizationtest::voice(180.0f, 4.0f), {{0, 64000}});
    ASSERT_EQ(result.embeddings.size(), result.windows.size());
    ASSERT_FALSE(result.embeddings.empty());
    EXPECT_EQ(result.embeddings.front().size(), 64u);

    std::vector<int64_t> shape;
    // Matrices of unequal length are padded to the longest, here 100 frames. Frame f of matrix b
    // starts at (b * 100 + f) * 80, so (100 + 59) * 80 is the last real frame of the second matrix
    // and (100 + 60) * 80 its first padding.
    const auto packed = packFeatureBatch(
        {FeatureMatrix(100, std::vector<float>(80, 1.0f)), FeatureMatrix(60, std::vector<float>(80, 2.0f))}, shape);
    EXPECT_EQ(shape, (std::vector<int64_t>{2, 100, 80}));
    EXPECT_EQ(packed[(100 + 59) * 80], 2.0f);
    // For floats, min() is the smallest positive normal value, not the most negative one, so the
    // padding is almost zero.
    EXPECT_EQ(packed[(100 + 60) * 80], std::numeric_limits<float>::min());
    EXPECT_EQ(packed.back(), std::numeric_limits<float>::min());

    // This model's output has three dimensions; the mismatch is reported when embed runs, not when
    // the model is loaded.
    EmbeddingModel threeD(diarizationtest::dataPath("emb_3d.onnx"));
    try {
        threeD.embed({FeatureMatrix(10, std::vector<float>(80, 0.5f))});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected 2D output (batch_size x embedding_dim), but got different shape");
    }
    EXPECT_THROW(EmbeddingModel("/no/such/model.onnx"), Ort::Exception);
}
