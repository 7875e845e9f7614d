#include "audio/AutoGain.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(AutoGain, ScalesVoicedPeakToOneThenAppliesTheGain)
{
    // Quiet floor, then a loud burst whose largest magnitude is negative.
    std::vector<float> x(16000, 0.001f);
    for (size_t i = 6000; i < 10000; ++i)
        x[i] = 0.2f * std::sin(float(i) * 0.3f);
    x[8000] = -0.4f;
    AutoGainFloat g;
    const auto y = g.normalize(x, 10);
    ASSERT_EQ(y.size(), x.size());
    EXPECT_NEAR(y[8000], -std::pow(10.0f, 0.5f), 1e-4); // voiced peak reaches 1, times 10 dB
    EXPECT_NEAR(y[100], 0.001f * std::pow(10.0f, 0.5f), 1e-6); // unvoiced keeps its value before the gain

    auto buffer = PCMBuffer::make({16000, 2, PCMCommonFormat::float32}, uint32_t(x.size()));
    std::copy(x.begin(), x.end(), buffer->floatChannelData(0));
    buffer->setFrameLength(uint32_t(x.size()));
    AutoGain a;
    const auto out = a.normalize(*buffer);
    EXPECT_EQ(out->format().channels, 1);
    EXPECT_NEAR(out->floatChannelData(0)[8000], -std::pow(10.0f, 0.5f), 1e-4);
}

TEST(AutoGain, SilenceAndShortInputOnlyGetTheGain)
{
    AutoGainFloat g;
    const std::vector<float> zeros(2000, 0.0f);
    EXPECT_EQ(g.normalize(zeros, 10), zeros);
    const std::vector<float> shortInput{0.5f, -0.5f};
    const auto y = g.normalize(shortInput, 20); // shorter than the window: no envelope
    EXPECT_NEAR(y[0], 5.0f, 1e-5);
    EXPECT_THROW(AutoGain().voiceMask(10, 0.1f), std::runtime_error); // no data yet
}
