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

TEST(BufferUtilities, WavFileReadsWithItsOwnFormat)
{
    const auto file = AudioFile::open(testsupport::testDataPath(QStringLiteral("tone_1k_44k_stereo.wav")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->processingFormat().sampleRate, 44100);
    EXPECT_EQ(file->processingFormat().channels, 2);
    EXPECT_NEAR(file->fileDuration(), 2.0, 1e-3);
}
