/*
 * Writes float samples to WAV files in a temporary folder, then checks them in two ways: as raw
 * 16-bit values behind the header, and through the library's own reader. The raw check fixes the
 * exact scaling and clamping, while the round trip allows for rounding. The last test drives calls
 * that must fail and compares the captured log with a full list of levels and texts, so the order
 * of lines counts too.
 */
#include "loftdiarize/pipeline/WavIO.h"

#include "support/TestSupport.h"
#include "LibraryLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

using namespace loftdiarize;

namespace {
// Bypasses readWavFile so that a mistake shared by writer and reader can't hide. The sample bytes
// are copied as they stand, which relies on a little-endian host, as WAV data is little-endian.
std::vector<int16_t> pcmOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_GE(bytes.size(), 44);
    std::vector<int16_t> pcm(size_t(bytes.size() - 44) / 2);
    std::memcpy(pcm.data(), bytes.constData() + 44, pcm.size() * 2);
    return pcm;
}
} // namespace

TEST(WavIO, WritesSixteenBitValuesWithClamping)
{
    testsupport::TempFolder folder;
    const QString path = folder.filePath("out.wav");
    ASSERT_TRUE(writeWavFile(path.toUtf8().constData(), {0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f}, 16000, 1));
    // The scale is 32767 and the fraction is cut toward zero: 0.5 gives 16383.5 and becomes 16383.
    // Input beyond 1.0 either way is clamped first, so -3.0 ends at -32767 and not at -32768.
    EXPECT_EQ(pcmOf(path), (std::vector<int16_t>{16383, -16383, 32767, -32767, 32767, -32767}));
    QFile header(path);
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_EQ(header.size(), 44 + 12); // a 44-byte header, then the data
}

TEST(WavIO, RoundTripsChannelsRatesAndEmptyFiles)
{
    testsupport::TempFolder folder;
    const std::string stereo = folder.filePath("stereo.wav").toStdString();
    ASSERT_TRUE(writeWavFile(stereo.c_str(), {0.25f, -0.25f, 0.5f, -0.5f}, 16000, 2));
    const auto interleaved = readWavFile(stereo.c_str());
    // The count is in samples, not frames: two stereo frames come back as four interleaved values.
    ASSERT_EQ(interleaved.size(), 4u);
    // One 16-bit step is about 0.00003, so this tolerance covers the cut fraction but not a wrong
    // scale or swapped channels.
    EXPECT_NEAR(interleaved[0], 0.25f, 1e-4);
    EXPECT_NEAR(interleaved[1], -0.25f, 1e-4);

    const std::string low = folder.filePath("low.wav").toStdString();
    ASSERT_TRUE(writeWavFile(low.c_str(), std::vector<float>(800, 0.1f), 8000, 1));
    // The reader keeps the file's own rate; resampling to 16000 Hz would give 1600 values here.
    EXPECT_EQ(readWavFile(low.c_str()).size(), 800u);

    const std::string empty = folder.filePath("empty.wav").toStdString();
    EXPECT_TRUE(writeWavFile(empty.c_str(), {}, 16000, 1));
    // A file that can't be opened also reads as empty, so the size check below is what shows that
    // a header was written.
    EXPECT_TRUE(readWavFile(empty.c_str()).empty());
    EXPECT_EQ(QFile(QString::fromStdString(empty)).size(), 44);

    // An odd count for two channels writes the whole frames and reports the shortfall.
    EXPECT_FALSE(writeWavFile(folder.filePath("odd.wav").toUtf8().constData(), {0.1f, 0.2f, 0.3f}, 16000, 2));
}

// A failure is its fixed message; the path follows on a debug line.
TEST(WavIO, FailuresGiveFalseOrNothing)
{
    using Line = loftdiarizetest::LibraryLog::Line;
    loftdiarizetest::LibraryLog log;
    EXPECT_FALSE(writeWavFile("/nonexistent-folder/x.wav", {0.1f}, 16000, 1));
    EXPECT_TRUE(readWavFile("/nonexistent-folder/x.wav").empty());
    EXPECT_FALSE(writeWavFile("/tmp/x.wav", {0.1f}, 16000, 0));
    const std::vector<std::pair<LoftdiarizeLogLevel, std::string>> expected{
        {LOFTDIARIZE_LOG_ERROR, "Failed to initialize WAV file for writing."},
        {LOFTDIARIZE_LOG_DEBUG, "Failed to initialize WAV file for writing: /nonexistent-folder/x.wav"},
        {LOFTDIARIZE_LOG_ERROR, "Failed to open WAV file."},
        {LOFTDIARIZE_LOG_DEBUG, "Failed to open WAV file: /nonexistent-folder/x.wav"},
        {LOFTDIARIZE_LOG_ERROR, "Failed to initialize WAV file for writing."},
        {LOFTDIARIZE_LOG_DEBUG, "Failed to initialize WAV file for writing: /tmp/x.wav (0 channels at 16000 Hz)"},
    };
    // Pairs compare with ==, so one check covers the level, text, count and order of the lines
    // from the three calls.
    std::vector<std::pair<LoftdiarizeLogLevel, std::string>> lines;
    for (const Line& line : log.lines)
        lines.emplace_back(line.level, line.text);
    EXPECT_EQ(lines, expected);
}
