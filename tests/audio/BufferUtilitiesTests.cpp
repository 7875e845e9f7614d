/*
 * Tests the helpers that split, trim, copy, fade and write PCM buffers, then AudioFile on top of
 * them. Most inputs are built so that a sample's value tells its frame and channel or shows the
 * gain directly, which lets the checks name exact numbers. Written files are read back with
 * libsndfile directly, so an error shared by the program's own writer and reader cannot hide.
 * Where a call may fail for several reasons, the captured log tells which one it was.
 */
#include "audio/AudioBufferUtilities.h"
#include "audio/WholeFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

// Sample f of channel c is f + 1000 * c, so 1095 can only be frame 95 of channel 1 as long as a
// stereo ramp stays under 1000 frames. A capacity of 0 means just enough for the frames; a larger
// one leaves room to append.
PCMBufferPtr ramp(double rate, int channels, uint32_t frames, uint32_t capacity = 0)
{
    auto b = PCMBuffer::make({rate, channels, PCMCommonFormat::float32}, capacity ? capacity : frames);
    for (int c = 0; c < channels; ++c)
        for (uint32_t f = 0; f < frames; ++f)
            b->floatChannelData(c)[f] = float(f) + 1000.0f * float(c);
    b->setFrameLength(frames);
    return b;
}

// With the default value of 1 a faded sample is the gain itself.
PCMBufferPtr constant(double rate, uint32_t frames, float value = 1.0f)
{
    auto b = PCMBuffer::make({rate, 1, PCMCommonFormat::float32}, frames);
    std::fill(b->floatChannelData(0), b->floatChannelData(0) + frames, value);
    b->setFrameLength(frames);
    return b;
}

// A file as libsndfile itself reads it: its format and every sample, interleaved.
struct SndFileContents {
    // libsndfile wants the format field zero when a file is opened for reading, which the braces
    // provide.
    SF_INFO info{};
    std::vector<float> samples;
    std::vector<short> shorts;
};

// Reads the same frames twice, as floats and as 16-bit integers, so a test can compare in the type
// it wrote. Gives no value if libsndfile cannot open the file.
std::optional<SndFileContents> readWithLibsndfile(const QString& path)
{
    SndFileContents c;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &c.info);
    if (!f)
        return std::nullopt;
    // The readf calls count frames, but the vectors hold single samples, so the size is frames
    // times channels.
    c.samples.resize(size_t(c.info.frames * c.info.channels));
    sf_readf_float(f, c.samples.data(), c.info.frames);
    c.shorts.resize(c.samples.size());
    // The first read left the position at the end; without going back the second would read
    // nothing.
    sf_seek(f, 0, SEEK_SET);
    sf_readf_short(f, c.shorts.data(), c.info.frames);
    sf_close(f);
    return c;
}

} // namespace

TEST(BufferUtilities, FloatChannelArraysSplitsChannelsAndRejectsIntegerBuffers)
{
    const auto stereo = ramp(48000, 2, 480);
    const auto arrays = floatChannelArrays(*stereo);
    ASSERT_TRUE(arrays);
    ASSERT_EQ(arrays->size(), 2u);
    EXPECT_EQ((*arrays)[0].size(), 480u);
    // Frame 479 of channel 1: 1000 + 479.
    EXPECT_EQ((*arrays)[1][479], 1479.0f);

    auto integer = PCMBuffer::make({16000, 1, PCMCommonFormat::int16}, 10);
    integer->setFrameLength(10);
    // Integer samples are not converted; the result is empty.
    EXPECT_FALSE(floatChannelArrays(*integer));
}

TEST(BufferUtilities, TrimmedBufferBounds)
{
    const auto b = ramp(16000, 1, 32000);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(trimmedBuffer(b, 1.0, 1.0), nullptr); // start must be before end
        EXPECT_TRUE(log.contains(QStringLiteral("startSample must be before endSample")));
    }
    EXPECT_EQ(trimmedBuffer(b, 1.5, 1.0), nullptr);

    const auto tail = trimmedBuffer(b, 1.0, 0); // end 0: to the buffer's end
    ASSERT_TRUE(tail);
    // At 16 kHz, 1.0 s is frame 16000, which leaves 32000 - 16000 frames.
    EXPECT_EQ(tail->frameLength(), 16000u);
    EXPECT_EQ(tail->floatChannelData(0)[0], 16000.0f);
    EXPECT_EQ(tail->floatChannelData(0)[15999], 31999.0f);

    const auto middle = trimmedBuffer(b, 0.5, 0.75);
    ASSERT_TRUE(middle);
    // From frame 8000 (0.5 s) up to but not including frame 12000 (0.75 s).
    EXPECT_EQ(middle->frameLength(), 4000u);
    EXPECT_EQ(middle->floatChannelData(0)[0], 8000.0f);

    testsupport::LogCapture log;
    EXPECT_EQ(trimmedBuffer(b, 3.0, 4.0), nullptr); // past the end: nothing to copy
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to write to edited buffer")));
}

TEST(BufferUtilities, CopyFramesRespectsCapacityFormatAndSource)
{
    const auto source = ramp(16000, 2, 100);
    auto full = ramp(16000, 2, 10);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(copyFrames(*full, *source), 0u); // no room left
        // The whole log is compared, so the refusal must write this one line and nothing else.
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("AVAudioBuffer copy(from) - no capacity!")});
        EXPECT_EQ(full->frameLength(), 10u);
        EXPECT_EQ(full->floatChannelData(1)[9], 1009.0f);
    }

    // Differs from the source in sample rate alone, and has room, so the format is the only reason
    // to refuse.
    auto other = PCMBuffer::make({44100, 2, PCMCommonFormat::float32}, 50);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(copyFrames(*other, *source), 0u); // formats differ
        EXPECT_TRUE(log.contains(QStringLiteral("AVAudioBuffer copy(from) - formats must match!")));
    }

    // Length 10 with a capacity of 50, so 40 frames may still be added.
    auto dest = ramp(16000, 2, 10, 50);
    EXPECT_EQ(copyFrames(*dest, *source, 95), 5u); // only 5 frames left in the source
    EXPECT_EQ(dest->frameLength(), 15u);
    // Copied frames go after the 10 already there: frame 10 now holds the source's frame 95.
    EXPECT_EQ(dest->floatChannelData(1)[10], 1095.0f);
    // A count of 0 asks for all 100 frames, but 50 - 15 = 35 fit.
    EXPECT_EQ(copyFrames(*dest, *source, 0, 0), 35u); // whole source, limited by the room
    EXPECT_EQ(dest->frameLength(), 50u);
    EXPECT_EQ(copyFrames(*dest, *source, 200), 0u);

    // The earlier destination is full by now. An empty one is needed for the log to show that the
    // source had nothing left.
    auto dest2 = PCMBuffer::make(source->format(), 50);
    testsupport::LogCapture log;
    EXPECT_EQ(copyFrames(*dest2, *source, 100), 0u); // start at the source's end
    EXPECT_TRUE(log.contains(QStringLiteral("AVAudioBuffer copy(from) - No frames to copy!")));
}

TEST(BufferUtilities, AppendFramesCopiesEveryChannelOfTheRange)
{
    for (const auto common : {PCMCommonFormat::float32, PCMCommonFormat::int16, PCMCommonFormat::int32}) {
        SCOPED_TRACE(int(common));
        const AudioFormat format{16000, 2, common};
        auto source = PCMBuffer::make(format, 20);
        for (int ch = 0; ch < 2; ++ch)
            for (int f = 0; f < 20; ++f) {
                const int v = 100 * ch + f;
                // The chain relies on each accessor giving null for a buffer of another sample
                // format, so exactly one branch writes.
                if (auto* d = source->floatChannelData(ch))
                    d[f] = float(v);
                else if (auto* d16 = source->int16ChannelData(ch))
                    d16[f] = int16_t(v);
                else
                    source->int32ChannelData(ch)[f] = v;
            }
        source->setFrameLength(20);
        // Just enough for both appends: 10 frames of a range and then all 20.
        auto dest = PCMBuffer::make(format, 30);
        // Takes 10 frames from frame 5 on, so the source's frames 5 to 14 become frames 0 to 9.
        // Frame 9 of channel 1 is therefore 100 + 14, and the second append starts at frame 10
        // with the source's frame 0.
        appendFrames(*dest, *source, 5, 10);
        appendFrames(*dest, *source); // the whole source
        ASSERT_EQ(dest->frameLength(), 30u);
        auto at = [&](int ch, int f) {
            if (auto* d = dest->floatChannelData(ch))
                return int(d[f]);
            if (auto* d16 = dest->int16ChannelData(ch))
                return int(d16[f]);
            return int(dest->int32ChannelData(ch)[f]);
        };
        EXPECT_EQ(at(0, 0), 5);
        EXPECT_EQ(at(1, 9), 114);
        EXPECT_EQ(at(1, 10), 100);
        EXPECT_EQ(at(0, 29), 19);
    }
}

// The gains of both fade shapes, frame by frame, and the untouched middle.
TEST(BufferUtilities, ExponentialFadeInRisesTenfoldAndLinearReachesOne)
{
    const auto b = constant(16000, 32000);
    // 0.5 s is 8000 frames of fade-in and 0.25 s is 4000 of fade-out, so frames 8000 to 27999 lie
    // between the fades.
    const auto exp = fadedBuffer(b, 0.5, 0.25, false);
    ASSERT_TRUE(exp);
    ASSERT_EQ(exp->frameLength(), 32000u);
    const float* e = exp->floatChannelData(0);
    // The exponent is ln 10 spread over 8000 frames: multiplying by this factor 8000 times makes
    // ten.
    const double inFactor = std::exp(2.302585092994046 / 8000);
    // The gain is stepped before it is applied, so the first frame already has one factor on top
    // of 0.01.
    EXPECT_NEAR(e[0], 0.01 * inFactor, 1e-7);
    EXPECT_NEAR(e[1], 0.01 * inFactor * inFactor, 1e-7);
    EXPECT_NEAR(e[7999], 0.1, 1e-5); // 0.01 raised tenfold over its 8000 frames
    EXPECT_EQ(e[8000], 1.0f); // untouched after the fade
    EXPECT_EQ(e[27999], 1.0f);
    // 32000 - 4000 is the first frame of the fade-out, and it too has taken one step already.
    // 3.2188 is ln 25.
    EXPECT_NEAR(e[28000], std::exp(-3.2188758248682006 / 4000), 1e-6);
    EXPECT_NEAR(e[31999], 1.0 / 25, 1e-5); // divided by 25 over the 4000 frames of the fade-out

    const auto lin = fadedBuffer(b, 0.5, 0.25, true);
    const float* l = lin->floatChannelData(0);
    // The linear gain at frame f is 0.01 + (f + 1) / 8000, so halfway, at frame 3999, it is 0.51.
    EXPECT_NEAR(l[0], 0.01 + 1.0 / 8000, 1e-6);
    EXPECT_NEAR(l[3999], 0.01 + 4000.0 / 8000, 1e-4);
    EXPECT_EQ(l[7920], 1.0f); // 0.01 + 7921 steps: clamped at 1
    EXPECT_EQ(l[7999], 1.0f);
    EXPECT_EQ(l[20000], 1.0f);
    EXPECT_NEAR(l[28000], 1.0 - 1.0 / 4000, 1e-4);
    EXPECT_LT(l[31999], 0.001f); // faded out to 0 at the end

    // Every channel gets the same gain.
    const auto stereo = ramp(16000, 2, 1600);
    // A fade-in of 0.05 s covers 800 frames, so the three frames checked all lie inside it.
    const auto faded = fadedBuffer(stereo, 0.05, 0, false);
    // Dividing by the ramp's own value leaves the gain. Frame 0 is left out because channel 0 is 0
    // there and cannot be divided by.
    for (const uint32_t f : {1u, 400u, 799u})
        EXPECT_FLOAT_EQ(faded->floatChannelData(1)[f] / (1000.0f + float(f)), faded->floatChannelData(0)[f] / float(f));
}

TEST(BufferUtilities, FadeWithoutTimesOrFloatDataReturnsTheSameBuffer)
{
    const auto b = constant(16000, 100);
    testsupport::LogCapture log;
    // The pointers are compared: the caller gets the buffer it passed, not a copy of it.
    EXPECT_EQ(fadedBuffer(b, 0, 0, true), b);
    EXPECT_TRUE(log.contains(QStringLiteral("Error fading buffer, returning original...")));
    auto integer = PCMBuffer::make({16000, 1, PCMCommonFormat::int16}, 10);
    // Here the fade times are valid, and the integer format alone makes the buffer come back
    // unchanged.
    EXPECT_EQ(fadedBuffer(integer, 0.1, 0.1, true), integer);
}

TEST(BufferUtilities, CafExtensionRule)
{
    // Only the last suffix is replaced, a missing one is added, and an existing caf suffix keeps
    // its upper or lower case.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/tmp/a/edit.mp3", "/tmp/a/edit.caf"},           {"/tmp/a/edit.CAF", "/tmp/a/edit.CAF"},
        {"/tmp/a/edit.caf", "/tmp/a/edit.caf"},           {"/tmp/a/edit", "/tmp/a/edit.caf"},
        {"/tmp/a b/my.take.wav", "/tmp/a b/my.take.caf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cafOutputPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A buffer written as CAF reads back through libsndfile itself with the same samples, in
// the buffer's own sample format.
TEST(BufferUtilities, WrittenCafReadsBackThroughLibsndfile)
{
    testsupport::TempFolder dir;
    const auto b = ramp(16000, 2, 16000);
    // Replaces the ramp with values inside -1 to 1: channel 0 runs from 0 to 0.99 and channel 1
    // from -0.5 to 0.49, so swapped channels would show.
    for (int c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < 16000; ++f)
            b->floatChannelData(c)[f] = float(f % 100) / 100.0f - 0.5f * float(c);
    const QString path = dir.filePath(QStringLiteral("source.caf"));
    const AudioFile written = writeBufferToFile(*b, path);
    EXPECT_EQ(written.length(), 16000u);
    EXPECT_EQ(written.processingFormat().channels, 2);
    EXPECT_DOUBLE_EQ(written.fileDuration(), 1.0);

    const auto read = readWithLibsndfile(path);
    ASSERT_TRUE(read);
    // Float samples stay float in the file, which is why the comparison below can be exact.
    EXPECT_EQ(read->info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(read->info.samplerate, 16000);
    EXPECT_EQ(read->info.channels, 2);
    ASSERT_EQ(read->info.frames, 16000);
    for (uint32_t f = 0; f < 16000; ++f)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(read->samples[size_t(f) * 2 + size_t(c)], b->floatChannelData(c)[f]) << f << " " << c;

    auto shorts = PCMBuffer::make({22050, 1, PCMCommonFormat::int16}, 100);
    // Runs from -15000 to 14700, within the 16-bit range and on both sides of zero.
    for (int f = 0; f < 100; ++f)
        shorts->int16ChannelData(0)[f] = int16_t(f * 300 - 15000);
    shorts->setFrameLength(100);
    const QString intPath = dir.filePath(QStringLiteral("int.caf"));
    writeBufferToFile(*shorts, intPath);
    const auto readInt = readWithLibsndfile(intPath);
    ASSERT_TRUE(readInt);
    EXPECT_EQ(readInt->info.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    EXPECT_EQ(readInt->info.samplerate, 22050);
    // Compared as shorts, because libsndfile scales 16-bit samples when it reads them as floats.
    EXPECT_EQ(readInt->shorts, std::vector<short>(shorts->int16ChannelData(0), shorts->int16ChannelData(0) + 100));

    EXPECT_THROW(writeBufferToFile(*b, dir.filePath(QStringLiteral("no folder/x.caf"))), AudioFileError);
}

TEST(BufferUtilities, ExportEditedFileTrimsFadesAndWritesCaf)
{
    testsupport::TempFolder dir;
    const auto b = constant(16000, 16000, 0.5f);
    // A sawtooth from 0 to 0.495 that repeats every 100 frames takes the place of the constant.
    for (uint32_t f = 0; f < 16000; ++f)
        b->floatChannelData(0)[f] = float(f % 100) / 200.0f;
    const AudioFile source = writeBufferToFile(*b, dir.filePath(QStringLiteral("source.caf")));

    // 0.25 s to 0.75 s is frames 4000 to 11999; with both fades 0 the samples must come through
    // unchanged.
    const auto edited = source.exportEditedFile(dir.filePath(QStringLiteral("edit.mp3")), 0.25, 0.75, 0, 0);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->path(), dir.filePath(QStringLiteral("edit.caf")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("edit.mp3"))));
    const auto plain = readWithLibsndfile(edited->path());
    ASSERT_TRUE(plain);
    // The mask keeps the container type only and leaves the sample encoding out of the check.
    EXPECT_EQ(plain->info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    ASSERT_EQ(plain->samples.size(), 8000u);
    for (size_t i = 0; i < 8000; ++i)
        ASSERT_EQ(plain->samples[i], b->floatChannelData(0)[4000 + i]) << i;

    // Fades are exponential: up tenfold from 0.01, down to a 25th.
    const auto faded = source.exportEditedFile(dir.filePath(QStringLiteral("Faded.CAF")), 0, 0, 0.1, 0.1);
    // Start and end of 0 keep the whole file, so the fades cover its first and last 1600 frames.
    ASSERT_TRUE(faded);
    EXPECT_EQ(faded->path(), dir.filePath(QStringLiteral("Faded.CAF")));
    const auto fadedSamples = readWithLibsndfile(faded->path());
    ASSERT_TRUE(fadedSamples);
    ASSERT_EQ(fadedSamples->samples.size(), 16000u);
    const double inFactor = std::exp(2.302585092994046 / 1600);
    // Frame 1 and not frame 0, whose source sample is 0 and would match under any gain.
    EXPECT_NEAR(fadedSamples->samples[1], b->floatChannelData(0)[1] * 0.01 * inFactor * inFactor, 1e-7);
    EXPECT_NEAR(fadedSamples->samples[1599], b->floatChannelData(0)[1599] * 0.1, 1e-5);
    EXPECT_EQ(fadedSamples->samples[8000], b->floatChannelData(0)[8000]);
    // Frame 15999 holds 99 / 200 = 0.495, so about 0.0198 is left after the division by 25.
    EXPECT_NEAR(fadedSamples->samples[15999], b->floatChannelData(0)[15999] / 25, 1e-5);

    testsupport::LogCapture log;
    // The empty range fails in the trim, so both the trim's message and the export's own are
    // logged, and no file is made.
    EXPECT_FALSE(source.exportEditedFile(dir.filePath(QStringLiteral("bad.caf")), 0.5, 0.5, 0, 0));
    EXPECT_TRUE(log.contains(QStringLiteral("startSample must be before endSample")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create edited buffer")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bad.caf"))));
    const QString unwritable = dir.filePath(QStringLiteral("no folder/out.caf"));
    // writeBufferToFile throws for a missing folder, as tested above; the export logs the failure
    // and returns empty instead.
    EXPECT_FALSE(source.exportEditedFile(unwritable, 0, 0.5, 0, 0));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to write new file at ") + unwritable));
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

// A CAF file of 32-bit little-endian float PCM, made by hand: read with its own format,
// and imported as 16 kHz mono.
TEST(BufferUtilities, CafFileReadsWithItsOwnFormat)
{
    testsupport::TempFolder dir;
    const int frames = 4410;
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    QByteArray caf("caff\x00\x01\x00\x00", 8);
    // CAF stores its header fields big-endian, whatever the byte order of the samples.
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
    // The description is 32 bytes: 8 for the rate, 4 for the format name and five 4-byte fields.
    be64(32);
    const double rate = 44100;
    quint64 rateBits;
    // The bits of the double are copied into an integer so that they can be written big-endian
    // like the other fields.
    std::memcpy(&rateBits, &rate, 8);
    be64(rateBits);
    caf.append("lpcm", 4);
    be32(1 | 2); // float, little-endian
    be32(8); // bytes per packet: two channels of 4 bytes
    // One frame per packet, then two channels of 32 bits, which agrees with the 8 bytes per packet
    // above.
    be32(1);
    be32(2);
    be32(32);
    caf.append("data", 4);
    // The chunk's size includes the 4-byte edit count: 4410 * 8 + 4 = 35284.
    be64(quint64(frames) * 8 + 4);
    be32(0); // edit count
    for (int f = 0; f < frames; ++f)
        for (const float v : {0.5f, -0.25f}) {
            quint32 bits;
            std::memcpy(&bits, &v, 4);
            char b[4];
            // Has to match the little-endian flag in the description.
            qToLittleEndian(bits, b);
            caf.append(b, 4);
        }
    const QString path = dir.filePath(QStringLiteral("take.caf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(caf);
    // Closing flushes the data, which must be on disk before the file is opened for reading.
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

    const auto imported = testsupport::readWhole(path);
    ASSERT_TRUE(imported);
    // 4410 frames at 44.1 kHz last 0.1 s, which is 1600 frames at 16 kHz.
    EXPECT_EQ(imported->size(), 1600u); // the whole file, the resampler's end included
    // (0.5 - 0.25) / 2 = 0.125, taken in the middle, away from the resampler's edges.
    EXPECT_NEAR((*imported)[800], 0.125f, 1e-3); // the two channels averaged
}
