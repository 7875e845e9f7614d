#include "audio/AudioBufferUtilities.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

PCMBufferPtr ramp(double rate, int channels, uint32_t frames, uint32_t capacity = 0)
{
    auto b = PCMBuffer::make({rate, channels, PCMCommonFormat::float32}, capacity ? capacity : frames);
    for (int c = 0; c < channels; ++c)
        for (uint32_t f = 0; f < frames; ++f)
            b->floatChannelData(c)[f] = float(f) + 1000.0f * float(c);
    b->setFrameLength(frames);
    return b;
}

PCMBufferPtr constant(double rate, uint32_t frames, float value = 1.0f)
{
    auto b = PCMBuffer::make({rate, 1, PCMCommonFormat::float32}, frames);
    std::fill(b->floatChannelData(0), b->floatChannelData(0) + frames, value);
    b->setFrameLength(frames);
    return b;
}

} // namespace

TEST(BufferUtilities, FloatChannelArraysSplitsChannelsAndRejectsIntegerBuffers)
{
    const auto stereo = ramp(48000, 2, 480);
    const auto arrays = floatChannelArrays(*stereo);
    ASSERT_TRUE(arrays);
    ASSERT_EQ(arrays->size(), 2u);
    EXPECT_EQ((*arrays)[0].size(), 480u);
    EXPECT_EQ((*arrays)[1][479], 1479.0f);

    auto integer = PCMBuffer::make({16000, 1, PCMCommonFormat::int16}, 10);
    integer->setFrameLength(10);
    EXPECT_FALSE(floatChannelArrays(*integer));
}

TEST(BufferUtilities, TrimmedBufferBounds)
{
    const auto b = ramp(16000, 1, 32000);
    EXPECT_EQ(trimmedBuffer(b, 1.0, 1.0), nullptr); // start must be before end
    EXPECT_EQ(trimmedBuffer(b, 1.5, 1.0), nullptr);

    const auto tail = trimmedBuffer(b, 1.0, 0); // end 0: to the buffer's end
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->frameLength(), 16000u);
    EXPECT_EQ(tail->floatChannelData(0)[0], 16000.0f);

    const auto middle = trimmedBuffer(b, 0.5, 0.75);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->frameLength(), 4000u);
    EXPECT_EQ(middle->floatChannelData(0)[0], 8000.0f);

    EXPECT_EQ(trimmedBuffer(b, 3.0, 4.0), nullptr); // past the end: nothing to copy
}

TEST(BufferUtilities, CopyFramesRespectsCapacityFormatAndSource)
{
    const auto source = ramp(16000, 2, 100);
    auto full = ramp(16000, 2, 10);
    EXPECT_EQ(copyFrames(*full, *source), 0u); // no room left

    auto other = PCMBuffer::make({44100, 2, PCMCommonFormat::float32}, 50);
    EXPECT_EQ(copyFrames(*other, *source), 0u); // formats differ

    auto dest = ramp(16000, 2, 10, 50);
    EXPECT_EQ(copyFrames(*dest, *source, 95), 5u); // only 5 frames left in the source
    EXPECT_EQ(dest->frameLength(), 15u);
    EXPECT_EQ(dest->floatChannelData(1)[10], 1095.0f);
    EXPECT_EQ(copyFrames(*dest, *source, 0, 0), 35u); // whole source, limited by the room
    EXPECT_EQ(dest->frameLength(), 50u);
    EXPECT_EQ(copyFrames(*dest, *source, 200), 0u);

    auto dest2 = PCMBuffer::make(source->format(), 50);
    EXPECT_EQ(copyFrames(*dest2, *source, 100), 0u); // start at the source's end
}

TEST(BufferUtilities, ExponentialFadeInRisesTenfoldAndLinearReachesOne)
{
    const auto b = constant(16000, 32000);
    const auto exp = fadedBuffer(b, 0.5, 0, false);
    ASSERT_TRUE(exp);
    ASSERT_EQ(exp->frameLength(), 32000u);
    const float* e = exp->floatChannelData(0);
    EXPECT_NEAR(e[0], 0.01 * std::exp(2.302585092994046 / 8000), 1e-6);
    EXPECT_NEAR(e[7999], 0.1, 1e-3); // 0.01 raised tenfold over 8000 frames
    EXPECT_EQ(e[8000], 1.0f);        // untouched after the fade

    const auto lin = fadedBuffer(b, 0.5, 0.25, true);
    const float* l = lin->floatChannelData(0);
    EXPECT_NEAR(l[3999], 0.01 + 4000.0 / 8000, 1e-4);
    EXPECT_EQ(l[7999], 1.0f); // clamped at 1
    EXPECT_EQ(l[20000], 1.0f);
    EXPECT_LT(l[31999], 0.001f); // faded out to 0 at the end
    EXPECT_NEAR(l[28000], 1.0 - 1.0 / 4000, 1e-4);
}

TEST(BufferUtilities, FadeWithoutTimesOrFloatDataReturnsTheSameBuffer)
{
    const auto b = constant(16000, 100);
    EXPECT_EQ(fadedBuffer(b, 0, 0, true), b);
    auto integer = PCMBuffer::make({16000, 1, PCMCommonFormat::int16}, 10);
    EXPECT_EQ(fadedBuffer(integer, 0.1, 0.1, true), integer);
}

TEST(BufferUtilities, CafExtensionRule)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/tmp/a/edit.mp3", "/tmp/a/edit.caf"},
        {"/tmp/a/edit.CAF", "/tmp/a/edit.CAF"},
        {"/tmp/a/edit.caf", "/tmp/a/edit.caf"},
        {"/tmp/a/edit", "/tmp/a/edit.caf"},
        {"/tmp/a b/my.take.wav", "/tmp/a b/my.take.caf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cafOutputPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BufferUtilities, ExportEditedFileWritesATrimmedCafThatReadsBack)
{
    testsupport::TempFolder dir;
    const auto b = ramp(16000, 2, 16000);
    for (int c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < 16000; ++f)
            b->floatChannelData(c)[f] = float(f % 100) / 100.0f - 0.5f * float(c);
    const QString source = dir.filePath(QStringLiteral("source.caf"));
    const AudioFile written = writeBufferToFile(*b, source);
    EXPECT_EQ(written.length(), 16000u);
    EXPECT_EQ(written.processingFormat().channels, 2);
    EXPECT_DOUBLE_EQ(written.fileDuration(), 1.0);

    const auto back = written.loadPCMBuffer();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->floatChannelData(1)[1234], b->floatChannelData(1)[1234]);

    const auto edited = written.exportEditedFile(dir.filePath(QStringLiteral("edit.mp3")), 0.25, 0.75, 0, 0);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->path(), dir.filePath(QStringLiteral("edit.caf")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("edit.mp3"))));
    const auto arrays = edited->fileChannelArrays();
    ASSERT_TRUE(arrays);
    EXPECT_EQ((*arrays)[0].size(), 8000u);
    EXPECT_EQ((*arrays)[0][0], b->floatChannelData(0)[4000]);

    EXPECT_FALSE(written.exportEditedFile(dir.filePath(QStringLiteral("bad.caf")), 0.5, 0.5, 0, 0));
    EXPECT_FALSE(AudioFile::open(dir.filePath(QStringLiteral("missing.caf"))));
}

TEST(BufferUtilities, WavFileReadsWithItsOwnFormat)
{
    const auto file = AudioFile::open(testsupport::testDataPath(QStringLiteral("tone_1k_44k_stereo.wav")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->processingFormat().sampleRate, 44100);
    EXPECT_EQ(file->processingFormat().channels, 2);
    EXPECT_NEAR(file->fileDuration(), 2.0, 1e-3);
}
