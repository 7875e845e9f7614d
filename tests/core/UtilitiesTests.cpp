#include "core/Utilities.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(MixSamples, PadsTheShorterWithZeros)
{
    EXPECT_EQ(mixSamples({1, 2, 3}, {10}), (std::vector<float>{11, 2, 3}));
    EXPECT_EQ(mixSamples({}, {0.5f}), (std::vector<float>{0.5f}));
    EXPECT_EQ(mixSamples({0.25f}, {0.5f, -1}), (std::vector<float>{0.75f, -1}));
    EXPECT_TRUE(mixSamples({}, {}).empty());
}

TEST(DownsampleForWaveform, InterpolatesPicksAndScales)
{
    const auto single = downsampleForWaveform({0.5f}, 100);
    ASSERT_EQ(single.size(), 100u);
    for (int v : single)
        EXPECT_EQ(v, 50);

    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 1000.0f;
    const auto picked = downsampleForWaveform(ramp, 100);
    ASSERT_EQ(picked.size(), 100u);
    EXPECT_EQ(picked[1], int(0.01f * 100)); // sample 10
    EXPECT_EQ(picked[99], int(0.99f * 100)); // sample 990

    const auto loud = downsampleForWaveform({2.0f, -1.0f, 0.5f, 0.0f}, 4);
    EXPECT_EQ(loud, (std::vector<int>{100, 50, 25, 0}));

    EXPECT_TRUE(downsampleForWaveform({0.1f}, 0).empty());
    EXPECT_TRUE(downsampleForWaveform({}, 10).empty());
    EXPECT_EQ(downsampleForWaveform({0.5f, 0.7f}, 1).size(), 1u);
}

TEST(IsInteger, Table)
{
    struct Case { const char* text; bool integer; };
    for (auto c : {Case{"12", true}, Case{"-3", true}, Case{"+7", true}, Case{"", false}, Case{"+", false},
                   Case{"1.5", false}, Case{" 4", false}, Case{"99999999999999999999", false},
                   Case{"9223372036854775807", true}, Case{"-9223372036854775808", true}, Case{"1a", false}}) {
        EXPECT_EQ(isInteger(c.text), c.integer) << c.text;
    }
}

TEST(SecondsToNanoseconds, Values)
{
    EXPECT_EQ(secondsToNanoseconds(0.25), 250'000'000u);
    EXPECT_EQ(secondsToNanoseconds(1), 1'000'000'000u);
    EXPECT_EQ(secondsToNanoseconds(-5), 0u);
}

TEST(MediaDuration, WavAndUnreadable)
{
    testsupport::TempFolder tmp;
    EXPECT_EQ(mediaDurationMilliseconds(tmp.filePath("missing.wav")), 0);
    QFile junk(tmp.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio at all");
    junk.close();
    EXPECT_EQ(mediaDurationMilliseconds(junk.fileName()), 0);
    const qint64 ms = mediaDurationMilliseconds(testsupport::testDataPath("speech_60s.wav"));
    EXPECT_NEAR(double(ms), 60000.0, 1.0);
}
