#include "audio/SampleConverter.h"
#include "AudioTestSignals.h"
#include "audio/WavFile.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <random>

using namespace audiotest;

namespace {

size_t expectedLength(size_t frames, double rate)
{
    return size_t(std::lround(double(frames) * 16000.0 / rate));
}

} // namespace

// Stereo tone at several rates, fed in random pieces: the result equals the one-piece
// conversion, the whole stream is as long as the input at 16 kHz once finished, the tone
// survives and nothing aliases in.
TEST(SampleConverter, ConvertsAnyRateInPiecesLikeInOne)
{
    for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const size_t frames = size_t(rate * 2);
        const auto input = tone(1000, rate, 2, frames);
        SampleConverter whole({rate, 2, PCMCommonFormat::float32}, 16000);
        std::vector<float> expected;
        whole.convertInterleaved(input.data(), frames, expected);
        whole.finish(expected);

        SampleConverter pieces({rate, 2, PCMCommonFormat::float32}, 16000);
        std::vector<float> out;
        std::mt19937 rng(7);
        for (size_t at = 0; at < frames;) {
            const size_t n = std::min(frames - at, size_t(rng() % 2000 + 1));
            pieces.convertInterleaved(input.data() + at * 2, n, out);
            at += n;
        }
        EXPECT_LT(out.size(), expected.size()) << "the filter holds the end back until finished";
        pieces.finish(out);
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-6) << i;
        EXPECT_EQ(out.size(), expectedLength(frames, rate));
        EXPECT_NEAR(goertzel(out, 1000, 16000, 1000, 16000), 0.5, 0.001);
        EXPECT_LT(goertzel(out, 3000, 16000, 1000, 16000), 0.0005);

        // After the end a new stream begins: the same input gives the same output again.
        std::vector<float> again;
        pieces.convertInterleaved(input.data(), frames, again);
        pieces.finish(again);
        EXPECT_EQ(again, out);
    }
}

TEST(SampleConverter, RemovesFrequenciesAboveTheNewNyquist)
{
    // 12 kHz would fold to 4 kHz at 16 kHz without the low-pass.
    const auto input = tone(12000, 48000, 1, 48000);
    SampleConverter c({48000, 1, PCMCommonFormat::float32}, 16000);
    std::vector<float> out;
    c.convertInterleaved(input.data(), 48000, out);
    c.finish(out);
    EXPECT_LT(rms(out, 500, 15000), 1e-4);
}

TEST(SampleConverter, SameRateMonoPassesThroughAndStereoIsAveraged)
{
    const std::vector<float> mono{0.1f, -0.2f, 0.3f};
    SampleConverter pass({16000, 1, PCMCommonFormat::float32}, 16000);
    std::vector<float> out;
    pass.convertMono(mono.data(), mono.size(), out);
    pass.finish(out);
    EXPECT_EQ(out, mono);

    const std::vector<float> stereo{0.2f, 0.4f, -1.0f, 1.0f};
    SampleConverter down({16000, 2, PCMCommonFormat::float32}, 16000);
    out.clear();
    down.convertInterleaved(stereo.data(), 2, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

// A sweep through the band, resampled by sox's own rate effect and by the converter: the
// two agree sample by sample, with the same length and no shift.
TEST(SampleConverter, AgreesWithSoxSampleBySample)
{
    testsupport::TempFolder dir;
    for (const int rate : {22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const QString source = dir.filePath(QStringLiteral("sweep %1.wav").arg(rate));
        const QString bySox = dir.filePath(QStringLiteral("sox %1.wav").arg(rate));
        const QString rateText = QString::number(rate);
        ASSERT_EQ(QProcess::execute(QStringLiteral(SOX_PROGRAM),
                                    {"-n", "-r", rateText, "-c", "2", "-e", "floating-point", "-b", "32", source,
                                     "synth", "1.5", "sine", "100-6000", "sine", "300-5000", "vol", "0.4"}),
                  0);
        ASSERT_EQ(QProcess::execute(QStringLiteral(SOX_PROGRAM),
                                    {source, "-e", "floating-point", "-b", "32", "-c", "1", bySox, "rate", "16000"}),
                  0);
        const auto input = WavFile::read(source);
        const auto reference = WavFile::read(bySox);
        ASSERT_TRUE(input && reference);
        ASSERT_EQ(input->channels, 2);

        SampleConverter converter({double(rate), 2, PCMCommonFormat::float32}, 16000);
        std::vector<float> out;
        converter.convertInterleaved(input->samples.data(), input->samples.size() / 2, out);
        converter.finish(out);
        ASSERT_EQ(out.size(), reference->samples.size());
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, double(std::abs(out[i] - reference->samples[i])));
        EXPECT_LT(worst, 2e-4); // full scale 1; the sweep peaks at 0.8
        EXPECT_NEAR(rms(out), rms(reference->samples), 1e-4);
    }
}
