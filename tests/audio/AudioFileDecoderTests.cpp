/*
 * Decodes real and generated audio files and compares the 16 kHz mono pieces handed to a sink with
 * the same file read whole. A decoder takes a path, a sink that accepts or refuses each piece, and
 * a callback for the outcome; the tests wait for that callback with waitFor. Files go through
 * libsndfile, where the length is known beforehand, or through Qt's decoder, where it is not, and
 * most checks run on both routes. Failure, stopping and memory use are tested apart from the
 * samples.
 */
#include "audio/AudioBufferUtilities.h"
#include "audio/AudioFileDecoder.h"
#include "audio/ProcessMemory.h"
#include "audio/SparseWav.h"
#include "audio/WavFile.h"
#include "audio/WholeFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::testDataPath;
using testsupport::waitFor;
using namespace std::chrono_literals;

namespace {

// What one decoding delivered. outcome stays empty until the end is reported, so an empty one
// after the wait means a timeout, which the callers assert on.
struct Decoded {
    std::vector<float> samples;
    std::vector<size_t> pieces; // the size of each piece
    std::vector<qint64> progress;
    std::optional<AudioFileDecoder::Outcome> outcome;
};

// Decodes path to the end, keeping every piece.
Decoded decodeAll(const QString& path, std::chrono::seconds timeout = 60s)
{
    // The callbacks hold references to d, so it is declared before the decoder and outlives it.
    Decoded d;
    AudioFileDecoder decoder;
    QObject::connect(&decoder, &AudioFileDecoder::progress, [&d](qint64 n) { d.progress.push_back(n); });
    decoder.start(
        path,
        [&d](std::span<const float> piece, QString*) {
            d.samples.insert(d.samples.end(), piece.begin(), piece.end());
            d.pieces.push_back(piece.size());
            return true;
        },
        [&d](AudioFileDecoder::Outcome o) { d.outcome = o; });
    waitFor([&] { return d.outcome.has_value(); }, timeout);
    return d;
}

} // namespace

// Read through libsndfile or Qt's decoder, the pieces together are the file read and
// converted whole (for Qt's decoder: its WAV twin), the progress grows to their sum, and
// the probe knows it beforehand for the files libsndfile reads.
TEST(AudioFileDecoder, ThePiecesAreTheWholeFile)
{
    testsupport::TempFolder dir;
    // Ten seconds of 48 kHz stereo: several pieces, through the resampler.
    const QString long48k = dir.filePath(QStringLiteral("long 48k.wav"));
    // 960,000 values, left and right in turn. The channels differ in sign and size, so they
    // neither match nor cancel out when mixed to mono.
    std::vector<float> stereo(48000 * 2 * 10);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = 0.3f * std::sin(float(i) * 0.001f) * (i % 2 ? 1.0f : -0.5f);
    {
        QFile f(long48k);
        // The last value is the size of the sound in bytes: 960,000 samples of 2 bytes make
        // 1,920,000.
        const testsupport::SparseWav layout{48000, 2, qint64(stereo.size()) * 2};
        ASSERT_TRUE(layout.create(long48k));
        // ReadWrite keeps the header that create wrote, where WriteOnly alone would empty the
        // file. The samples start after the 44 bytes of a plain WAV header.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(44));
        std::vector<qint16> shorts(stereo.size());
        for (size_t i = 0; i < stereo.size(); ++i)
            shorts[i] = qint16(stereo[i] * 32767.0f);
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(shorts.data()), qint64(shorts.size() * 2)),
                  qint64(shorts.size() * 2));
    }
    // Three seconds of 44.1 kHz stereo float as CAF.
    const QString caf = dir.filePath(QStringLiteral("take.caf"));
    {
        const PCMBufferPtr buffer = PCMBuffer::make({44100, 2, PCMCommonFormat::float32}, 3 * 44100);
        ASSERT_TRUE(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (uint32_t f = 0; f < buffer->frameCapacity(); ++f)
                buffer->floatChannelData(ch)[f] = 0.4f * std::sin(float(f) * (ch ? 0.05f : 0.02f));
        // The loop filled the whole capacity, so the length is set to match before the buffer is
        // written.
        buffer->setFrameLength(buffer->frameCapacity());
        writeBufferToFile(*buffer, caf);
    }
    // direct is the route the probe must report. It also decides how strictly the samples are
    // compared and whether the length is known in advance.
    const struct {
        const char* name;
        QString path;
        bool direct;
    } cases[] = {
        {"44.1 kHz stereo float CAF", caf, true},
        {"16 kHz mono WAV", testDataPath(QStringLiteral("speech_one_voice.wav")), true},
        {"44.1 kHz stereo WAV", testDataPath(QStringLiteral("tone_1k_44k_stereo.wav")), true},
        {"48 kHz stereo WAV of several pieces", long48k, true},
        {"FLAC through Qt's decoder", testDataPath(QStringLiteral("tone_1k_44k_stereo.flac")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioFileDecoder::Probe probe = AudioFileDecoder::probe(c.path);
        EXPECT_EQ(probe.direct, c.direct);
        const Decoded d = decodeAll(c.path);
        ASSERT_TRUE(d.outcome);
        // The message is evaluated only when the check fails, which is when error holds a value to
        // read.
        EXPECT_FALSE(d.outcome->error) << d.outcome->error->toStdString();
        // The whole file read at once; the FLAC file holds the samples of its WAV twin.
        const QString whole16k = c.direct ? c.path : testDataPath(QStringLiteral("tone_1k_44k_stereo.wav"));
        // A file that cannot be read becomes an empty list and stops at the next check, so that
        // two empty results do not pass as equal.
        const std::vector<float> whole = testsupport::readWhole(whole16k).value_or(std::vector<float>{});
        ASSERT_FALSE(whole.empty());
        if (c.direct) {
            // Exact equality: the borders between pieces may leave no trace, not even in the
            // resampled files.
            EXPECT_EQ(d.samples, whole);
        } else {
            ASSERT_EQ(d.samples.size(), whole.size());
            // Another decoder read these samples, so they may differ by four steps of 16 bits,
            // about 0.00012.
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_NEAR(d.samples[i], whole[i], 4.0 / 32768) << i;
        }
        EXPECT_EQ(d.outcome->samples, qint64(whole.size()));
        if (c.direct)
            EXPECT_EQ(probe.samples, qint64(whole.size()));
        else
            EXPECT_FALSE(probe.samples);
        ASSERT_FALSE(d.progress.empty());
        EXPECT_TRUE(std::is_sorted(d.progress.begin(), d.progress.end()));
        EXPECT_EQ(d.progress.back(), qint64(whole.size()));
    }
    // What Qt's decoder gave is the tone: 2 s of 1 kHz at half scale, both channels alike.
    const Decoded flac = decodeAll(testDataPath(QStringLiteral("tone_1k_44k_stereo.flac")));
    // 2 s at 16,000 samples a second are 32,000, give or take 1 ms.
    EXPECT_NEAR(double(flac.samples.size()), 32000.0, 16.0);
    int crossings = 0;
    double energy = 0;
    // Leaves out 1000 samples at each end, where the resampler may disturb the tone. Starting
    // there also keeps i - 1 in range.
    for (size_t i = 1000; i + 1000 < flac.samples.size(); ++i) {
        crossings += (flac.samples[i - 1] < 0) != (flac.samples[i] < 0);
        energy += double(flac.samples[i]) * flac.samples[i];
    }
    // A sine changes sign twice in each period, so 1 kHz gives 2000 crossings a second: about 3750
    // in the 30,000 samples counted.
    EXPECT_NEAR(crossings / ((flac.samples.size() - 2000) / 16000.0), 2000.0, 20.0);
    // The root mean square of a sine is its peak divided by the square root of two, here about
    // 0.354.
    EXPECT_NEAR(std::sqrt(energy / double(flac.samples.size() - 2000)), 0.5 / std::sqrt(2.0), 0.01);
}

// A sink that cannot keep a piece (a full disk) ends the decoding with its reason, and
// no piece reaches it after that; a file that is not audio ends with the decoder's.
TEST(AudioFileDecoder, AFailureEndsTheDecodingWithItsReason)
{
    for (const QString& path :
         {testDataPath(QStringLiteral("speech_60s.wav")), testDataPath(QStringLiteral("tone_1k_44k_stereo.flac"))}) {
        SCOPED_TRACE(path.toStdString());
        AudioFileDecoder decoder;
        int pieces = 0;
        std::optional<AudioFileDecoder::Outcome> outcome;
        decoder.start(
            path,
            [&pieces](std::span<const float>, QString* error) {
                // Accepts the first piece and refuses the second, so the failure comes in the
                // middle of the work and the count must stay at 2.
                if (++pieces < 2)
                    return true;
                *error = QStringLiteral("No space left on device");
                return false;
            },
            [&](AudioFileDecoder::Outcome o) { outcome = o; });
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 60s));
        EXPECT_EQ(outcome->error, QStringLiteral("No space left on device"));
        EXPECT_EQ(pieces, 2);
        testsupport::spin(100ms);
        EXPECT_EQ(pieces, 2) << "nothing after the failure";
    }

    testsupport::TempFolder dir;
    // The name promises MP3 but the content is 4096 times the same letter, so the error has to
    // come from reading the file.
    const QString text = dir.filePath(QStringLiteral("notes.mp3"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const Decoded d = decodeAll(text);
    ASSERT_TRUE(d.outcome);
    EXPECT_TRUE(d.outcome->error);
    EXPECT_TRUE(d.samples.empty());
}

// Stopped, the decoder hands over nothing more and never reports an end.
TEST(AudioFileDecoder, AStoppedDecodingEndsAtOnce)
{
    for (const QString& path :
         {testDataPath(QStringLiteral("speech_60s.wav")), testDataPath(QStringLiteral("tone_1k_44k_stereo.flac"))}) {
        SCOPED_TRACE(path.toStdString());
        // Declared outside the inner block because the sink refers to it. A piece may be under way
        // while this thread reads the count, hence the atomic and the allowance of one below.
        std::atomic<int> pieces = 0;
        bool ended = false;
        {
            AudioFileDecoder decoder;
            decoder.start(
                path,
                [&pieces](std::span<const float>, QString*) {
                    ++pieces;
                    return true;
                },
                [&](AudioFileDecoder::Outcome) { ended = true; });
            ASSERT_TRUE(waitFor([&] { return pieces > 0; }, 60s));
            // The decoder is destroyed right after the stop, so the wait below also covers an end
            // reported late by its destruction.
            decoder.stop();
        }
        const int atStop = pieces;
        testsupport::spin(200ms);
        EXPECT_LE(pieces, atStop + 1) << "at most the piece under way when it stopped";
        EXPECT_FALSE(ended);
    }
}

// A WAV file of 2 GB (3.1 hours of 48 kHz stereo, a sparse file with speech near its
// end) is decoded whole with the memory of a few pieces.
TEST(AudioFileDecoder, ATwoGigabyteFileTakesTheMemoryOfAFewPieces)
{
    testsupport::TempFolder dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    // 2^31 bytes is one more than a signed 32-bit size can hold, and the shift needs the 64-bit
    // type for the same reason. At 192,000 bytes a second this is about 11,185 s.
    const testsupport::SparseWav wav{48000, 2, qint64(1) << 31};
    ASSERT_TRUE(wav.create(path));
    const std::vector<float> speech = testsupport::readSpeech(QStringLiteral("speech_one_voice.wav"));
    ASSERT_FALSE(speech.empty());
    ASSERT_TRUE(wav.writeAt(path, wav.seconds() - 60.0, speech));

    // Taken after the speech is loaded, so that its memory is not charged to the decoder. The peak
    // is reset next, since it would otherwise include earlier tests.
    const long base = testsupport::statusKb("VmRSS:");
    testsupport::resetPeak();
    AudioFileDecoder decoder;
    qint64 count = 0;
    double loudest = 0, loudestAt = 0;
    std::optional<AudioFileDecoder::Outcome> outcome;
    // This sink keeps only a count and the loudest place. The whole result, about 179 million
    // floats, would take some 700 MB and drown the measurement.
    decoder.start(
        path,
        [&](std::span<const float> piece, QString*) {
            for (size_t i = 0; i < piece.size(); ++i)
                if (std::abs(piece[i]) > loudest) {
                    loudest = std::abs(piece[i]);
                    // count still holds the samples of the earlier pieces here, so count + i is
                    // the place in the whole file. It grows only after the loop.
                    loudestAt = double(count + qint64(i)) / 16000.0;
                }
            count += qint64(piece.size());
            return true;
        },
        [&](AudioFileDecoder::Outcome o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 600s));
    const long peakKb = testsupport::statusKb("VmHWM:") - base;
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(count, qint64(std::llround(wav.seconds() * 16000)));
    EXPECT_EQ(AudioFileDecoder::probe(path).samples, count);
    EXPECT_GT(loudest, 0.1) << "the speech near the end is there";
    EXPECT_GT(loudestAt, wav.seconds() - 60.0);
    // Both values are in kB, so the limit is 64 MB above the memory in use before.
    EXPECT_LT(peakKb, 64 * 1024) << "peak " << peakKb / 1024 << " MB over " << base / 1024 << " MB";
    std::printf("decoded %.2f h with a peak of %ld MB more than before\n", wav.seconds() / 3600, peakKb / 1024);
}
