#include "audio/SampleConverter.h"
#include "AudioTestSignals.h"

#include <gtest/gtest.h>
#include <random>

using namespace audiotest;

// Stereo tone at several rates, fed in random pieces: the length matches, the tone
// survives, nothing aliases in, and the result equals the one-piece conversion.
TEST(SampleConverter, ConvertsAnyRateInPiecesLikeInOne)
{
    for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const size_t frames = size_t(rate * 2);
        const auto input = tone(1000, rate, 2, frames);
        SampleConverter whole({rate, 2, PCMCommonFormat::float32}, 16000);
        std::vector<float> expected;
        whole.convertInterleaved(input.data(), frames, expected);

        SampleConverter pieces({rate, 2, PCMCommonFormat::float32}, 16000);
        std::vector<float> out;
        std::mt19937 rng(7);
        for (size_t at = 0; at < frames;) {
            const size_t n = std::min(frames - at, size_t(rng() % 2000 + 1));
            pieces.convertInterleaved(input.data() + at * 2, n, out);
            at += n;
        }
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); i += 97)
            ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
        EXPECT_NEAR(double(out.size()), 32000.0, 40.0); // the filter holds back a few samples
        EXPECT_NEAR(goertzel(out, 1000, 16000, 1000, 16000), 0.5, 0.01);
        EXPECT_LT(goertzel(out, 3000, 16000, 1000, 16000), 0.005);
    }
}

TEST(SampleConverter, RemovesFrequenciesAboveTheNewNyquist)
{
    // 12 kHz would fold to 4 kHz at 16 kHz without the low-pass.
    const auto input = tone(12000, 48000, 1, 48000);
    SampleConverter c({48000, 1, PCMCommonFormat::float32}, 16000);
    std::vector<float> out;
    c.convertInterleaved(input.data(), 48000, out);
    EXPECT_LT(rms(out, 500, 15000), 0.005);
}

TEST(SampleConverter, SameRateMonoPassesThroughAndStereoIsAveraged)
{
    const std::vector<float> mono{0.1f, -0.2f, 0.3f};
    SampleConverter pass({16000, 1, PCMCommonFormat::float32}, 16000);
    std::vector<float> out;
    pass.convertMono(mono.data(), mono.size(), out);
    EXPECT_EQ(out, mono);

    const std::vector<float> stereo{0.2f, 0.4f, -1.0f, 1.0f};
    SampleConverter down({16000, 2, PCMCommonFormat::float32}, 16000);
    out.clear();
    down.convertInterleaved(stereo.data(), 2, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}
