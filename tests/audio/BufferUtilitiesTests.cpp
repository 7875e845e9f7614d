#include "audio/AudioBufferUtilities.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QtEndian>
#include <cstring>
#include "audio/AudioFileImport.h"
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

// A CAF file of 32-bit little-endian float PCM, made by hand: read with its own format,
// and imported as 16 kHz mono.
TEST(BufferUtilities, CafFileReadsWithItsOwnFormat)
{
    testsupport::TempFolder dir;
    const int frames = 4410;
    QByteArray caf("caff\x00\x01\x00\x00", 8);
    auto be32 = [&](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        caf.append(b, 4);
    };
    auto be64 = [&](quint64 v) {
        char b[8];
        qToBigEndian(v, b);
        caf.append(b, 8);
    };
    caf.append("desc", 4);
    be64(32);
    const double rate = 44100;
    quint64 rateBits;
    std::memcpy(&rateBits, &rate, 8);
    be64(rateBits);
    caf.append("lpcm", 4);
    be32(1 | 2); // float, little-endian
    be32(8); // bytes per packet: two channels of 4 bytes
    be32(1);
    be32(2);
    be32(32);
    caf.append("data", 4);
    be64(quint64(frames) * 8 + 4);
    be32(0); // edit count
    for (int f = 0; f < frames; ++f)
        for (const float v : {0.5f, -0.25f}) {
            quint32 bits;
            std::memcpy(&bits, &v, 4);
            char b[4];
            qToLittleEndian(bits, b);
            caf.append(b, 4);
        }
    const QString path = dir.filePath(QStringLiteral("take.caf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(caf);
    f.close();

    const auto file = AudioFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->processingFormat().sampleRate, 44100);
    EXPECT_EQ(file->processingFormat().channels, 2);
    EXPECT_EQ(file->length(), uint64_t(frames));
    const auto arrays = file->fileChannelArrays();
    ASSERT_TRUE(arrays);
    EXPECT_EQ((*arrays)[0][100], 0.5f);
    EXPECT_EQ((*arrays)[1][100], -0.25f);

    const auto imported = AudioFileImport::readDirectly(path);
    ASSERT_TRUE(imported);
    EXPECT_NEAR(double(imported->size()), 1600.0, 25.0); // less the resampling filter's delay
    EXPECT_NEAR((*imported)[800], 0.125f, 1e-3); // the two channels averaged
}
