/*
 * Checks the filterbank features: frame counts, the log floor, where a tone's energy lands, the
 * FFT beneath them, and batch computation. The shared settings are 80 bins, 25 ms frames and a 10
 * ms shift at 16 kHz, which is 400 samples per frame and 160 between frames.
 */
#include "loftdiarize/pipeline/Fbank.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace loftdiarize;

namespace {
// Takes its samples by value because computeFbank may pad the list it is given; the caller's copy
// stays unchanged.
FeatureMatrix fbank(std::vector<float> samples)
{
    return computeFbank(samples, 80, true, true, true, 25.0f, 10.0f, 16000.0f, 20.0f, 0.0f, 0.97f);
}
} // namespace

TEST(Fbank, FrameCountsTable)
{
    // From 400 samples up, the count is 1 + (samples - 400) / 160, rounded down: 719 gives 1 + 1 =
    // 2 and 16000 gives 1 + 97 = 98. Shorter input, such as 399, is padded to one frame.
    for (const auto [samples, frames] : {std::pair{399, 1}, {400, 1}, {560, 2}, {719, 2}, {16000, 98}}) {
        std::vector<float> wave(size_t(samples), 0.1f);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = std::sin(0.05f * float(i));
        const FeatureMatrix f = fbank(wave);
        EXPECT_EQ(f.size(), size_t(frames)) << samples;
        EXPECT_EQ(f.front().size(), 80u);
    }
    std::vector<float> shortWave(399, 0.2f);
    computeFbank(shortWave, 80, true, true, true, 25.0f, 10.0f, 16000.0f, 20.0f, 0.0f, 0.97f);
    EXPECT_EQ(shortWave.size(), 400u); // the caller's list is padded
}

TEST(Fbank, EmptyAndConstantWaveformsGiveTheFloor)
{
    // Energies are held at 1e-10 or above before the logarithm, so a bin without energy reads
    // about -23.03 instead of minus infinity. A constant offset counts as no energy.
    const float floor = std::log(1e-10f);
    EXPECT_NEAR(floor, -23.03f, 0.01f);
    for (const std::vector<float>& wave : {std::vector<float>{}, std::vector<float>(1600, 0.7f)})
        for (const auto& frame : fbank(wave))
            for (float v : frame)
                EXPECT_FLOAT_EQ(v, floor);
}

TEST(Fbank, ToneEnergyLandsInItsBand)
{
    std::vector<float> tone(4000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * float(M_PI) * 1000.0f * float(i) / 16000.0f);
    // 4000 samples give 23 frames; frame 5 covers samples 800 to 1199, well inside the tone.
    const auto frame = fbank(tone)[5];
    const auto loudest = std::max_element(frame.begin(), frame.end()) - frame.begin();
    // 1000 Hz is spectrum bin 32 (31.25 Hz apart), which the filters place at 1280 Hz.
    EXPECT_GT(loudest, 15);
    EXPECT_LT(loudest, 40);
}

TEST(Fbank, FftMatchesTheDirectTransform)
{
    std::vector<std::complex<float>> values(16);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = {std::cos(0.3f * float(i)) + 0.1f * float(i), 0.0f};
    // fft works in place, so the input is kept for the direct sum, which is computed in double
    // precision as the reference.
    const auto input = values;
    fft(values);
    for (size_t k = 0; k < values.size(); ++k) {
        std::complex<double> direct = 0;
        for (size_t n = 0; n < input.size(); ++n)
            direct += std::complex<double>(input[n]) * std::polar(1.0, -2.0 * M_PI * double(k * n) / 16.0);
        EXPECT_NEAR(values[k].real(), direct.real(), 1e-4);
        EXPECT_NEAR(values[k].imag(), direct.imag(), 1e-4);
    }
}

TEST(Fbank, NormalisationAndBatches)
{
    // A single frame is its own mean, so normalising leaves zeros in every bin.
    FeatureMatrix one{{1.0f, 2.0f, 3.0f}};
    meanNormalize(one);
    EXPECT_EQ(one, (FeatureMatrix{{0.0f, 0.0f, 0.0f}}));
    EXPECT_TRUE(computeFbankBatches({}, false, 16000, 80, 25, 10).empty());

    std::vector<std::vector<float>> waves{std::vector<float>(1000, 0.1f), std::vector<float>(3000), {}};
    for (size_t i = 0; i < waves[1].size(); ++i)
        waves[1][i] = std::sin(0.1f * float(i));
    const auto batches = computeFbankBatches(waves, false, 16000, 80, 25, 10);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[1], fbank(waves[1])); // in order, same values as one at a time
    // The empty waveform still yields one frame, so each input keeps its place in the batch.
    EXPECT_EQ(batches[2].size(), 1u);
}
