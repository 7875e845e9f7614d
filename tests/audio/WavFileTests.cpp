/*
 * Checks the WAV reader and writers byte by byte against files on disk. Small helpers at the top
 * build WAV files by hand, read raw bytes back and compare the 44-byte header. The tests on them
 * cover whole writes, writes in place and the appending writer. A file written whole serves as the
 * reference that a grown file must match exactly. The last groups stop a write midway, by killing
 * a child process or filling a small disk, and check what the file still holds.
 */
#include "audio/WavFile.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers check the
// size or compare with known bytes.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WAV numbers are little-endian, so the bytes are converted rather than cast. There is no bounds
// check: at + 4 must lie inside b, which is why expectHeader asserts the size first.
quint32 u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// A hand-made WAV file: a format chunk of the given layout, optional extra chunks, and data.
QByteArray makeWav(int tag, int channels, int rate, int bits, const QByteArray& data, bool extensible = false,
                   quint32 declaredData = 0)
{
    // A plain format chunk has 16 bytes. The extensible one has 40: the same 16, a 2-byte
    // extension size and 22 bytes of extension. The zero fill leaves the channel mask at offset 20
    // unset.
    QByteArray fmt(extensible ? 40 : 16, '\0');
    // An extensible file carries 0xFFFE here and hides the real tag in the subformat GUID, so a
    // reader that looks only at this field cannot tell PCM from float.
    qToLittleEndian<quint16>(quint16(extensible ? 0xFFFE : tag), fmt.data());
    qToLittleEndian<quint16>(quint16(channels), fmt.data() + 2);
    qToLittleEndian<quint32>(quint32(rate), fmt.data() + 4);
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), fmt.data() + 8);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), fmt.data() + 12);
    qToLittleEndian<quint16>(quint16(bits), fmt.data() + 14);
    if (extensible) {
        qToLittleEndian<quint16>(22, fmt.data() + 16);
        qToLittleEndian<quint16>(quint16(bits), fmt.data() + 18); // valid bits
        // The subformat GUID: the format tag, then the fixed tail of the WAVE GUIDs.
        std::memcpy(fmt.data() + 24, "\x00\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
        // Must come after the copy above, which sets these two bytes to zero.
        qToLittleEndian<quint16>(quint16(tag), fmt.data() + 24);
    }
    // The size is passed apart from the body so that a chunk can claim more than it holds.
    auto chunk = [](const char* id, const QByteArray& body, quint32 size) {
        QByteArray c(id, 4);
        char s[4];
        qToLittleEndian<quint32>(size, s);
        c.append(s, 4);
        c.append(body);
        // RIFF chunks start at even offsets. The pad byte is not counted in the size field: the
        // 7-byte LIST body takes 8 bytes, and a reader that skips only 7 misses the data chunk.
        if (body.size() % 2)
            c.append('\0');
        return c;
    };
    // A declaredData of 0 means the true size. The odd LIST chunk puts the data at offset 60 in a
    // plain file (12 + 24 + 16 + 8), so a reader that assumes 44 fails.
    QByteArray body = QByteArray("WAVE") + chunk("fmt ", fmt, quint32(fmt.size()))
        + chunk("LIST", QByteArray("INFOxyz"), 7) + // an odd chunk before the data
        chunk("data", data, declaredData ? declaredData : quint32(data.size()));
    return chunk("RIFF", body, quint32(body.size()));
}

// The fatal assertions need a void function and end only this helper, not the test that called it.
// The file is closed on return, so the bytes are there for the next reader.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A ramp that repeats every 2000 samples, from -1000/1024 to 999/1024. Dividing by a power of two
// keeps each value exact in a float. The child program that appends to output.wav has the same
// formula, and the two must change together, since the kill test compares its file with this one.
float knownSample(size_t i)
{
    return float(int(i % 2000) - 1000) / 1024.0f;
}

// The header of an output.wav: RIFF PCM 16-bit mono 16 kHz with sizes that match data of
// `samples` values.
void expectHeader(const QByteArray& file, quint32 samples)
{
    // Stops here on a short file, since the reads below go up to byte 43. For 16000 samples the
    // sizes checked are 32036 at offset 4 and 32000 at offset 40.
    ASSERT_GE(file.size(), 44);
    EXPECT_EQ(file.left(4), QByteArray("RIFF"));
    EXPECT_EQ(u32(file, 4), 36 + 2 * samples); // the whole file less the 8 bytes of "RIFF" and the size
    EXPECT_EQ(file.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(u32(file, 16), 16u);
    EXPECT_EQ(u16(file, 20), 1); // PCM
    EXPECT_EQ(u16(file, 22), 1); // mono
    EXPECT_EQ(u32(file, 24), 16000u);
    EXPECT_EQ(u32(file, 28), 32000u);
    EXPECT_EQ(u16(file, 32), 2);
    EXPECT_EQ(u16(file, 34), 16);
    EXPECT_EQ(file.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(u32(file, 40), 2 * samples);
}

} // namespace

// The header of a written file for 0, 1, odd and even counts, whether written whole or
// grown by appends.
TEST(WavFile, HeaderSizesMatchTheData)
{
    testsupport::TempFolder dir;
    for (const quint32 count : {0u, 1u, 2u, 3u, 1601u, 16000u}) {
        SCOPED_TRACE(count);
        const std::vector<float> samples(count, 0.25f);
        const QString whole = dir.filePath(QStringLiteral("whole %1.wav").arg(count));
        ASSERT_TRUE(writeWavSamples(whole, samples));
        const QByteArray file = contents(whole);
        EXPECT_EQ(file.size(), 44 + 2 * qsizetype(count));
        expectHeader(file, count);

        const QString grown = dir.filePath(QStringLiteral("grown %1.wav").arg(count));
        // Rounds down, so a count of 1 first writes no samples and must still leave a valid
        // header-only file; 1601 splits into 800 and 801.
        const quint32 half = count / 2;
        ASSERT_TRUE(WavFile::writeAt(grown, 0, std::span(samples).first(half)));
        expectHeader(contents(grown), half);
        ASSERT_TRUE(WavFile::writeAt(grown, half, std::span(samples).subspan(half)));
        EXPECT_EQ(contents(grown), file);
    }
}

TEST(WavFile, SamplesAreClampedBeforeTheConversion)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The scale is 32767 and the fraction is cut off towards zero: 0.5 gives 16383.5 and so 16383.
    // The lowest value written is therefore -32767, not -32768. NaN needs its own row because
    // clamping does not remove it and converting it to an integer is undefined.
    const struct {
        float in;
        int16_t out;
    } cases[] = {{0.0f, 0},     {0.5f, 16383},   {-0.5f, -16383}, {1.0f, 32767},  {-1.0f, -32767},
                 {1.5f, 32767}, {-3.0f, -32767}, {inf, 32767},    {-inf, -32767}, {nan, 0}};
    testsupport::TempFolder dir;
    std::vector<float> in;
    for (const auto& c : cases)
        in.push_back(c.in);
    const QString path = dir.filePath(QStringLiteral("clamped.wav"));
    ASSERT_TRUE(writeWavSamples(path, in));
    const QByteArray file = contents(path);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(qint16(u16(file, 44 + 2 * int(i))), cases[i].out) << i;
    const auto back = readWavSamples(path);
    ASSERT_EQ(back.size(), std::size(cases));
    // Reading divides by 32768 while writing multiplies by 32767, so full scale comes back
    // slightly below 1.
    EXPECT_FLOAT_EQ(back[3], 32767.0f / 32768.0f);
}

TEST(WavFile, ReadsTheCommonEncodings)
{
    testsupport::TempFolder dir;
    auto le = [](auto v) {
        QByteArray b(sizeof(v), '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray float32 = le(quint32(0x3f000000)) + le(quint32(0xbf000000)); // 0.5, -0.5
    QByteArray float64;
    // The bits are copied into an integer of the same size so that they can be stored in
    // little-endian order on any host.
    for (double v : {0.25, -1.0}) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        float64 += le(bits);
    }
    // 8-bit samples are unsigned with 128 as silence: 0xc0 is 192, and (192 - 128) / 128 is 0.5.
    // The wider PCM formats are signed: the 24-bit bytes 00 00 40 are 0x400000, half of 2^23. Byte
    // strings with zeros in them need their explicit length. In the last row the chunk claims 4000
    // bytes but holds 4, and the two samples present are expected.
    const struct {
        const char* name;
        QByteArray file;
        int rate, channels;
        std::vector<float> samples;
    } cases[] = {
        {"8-bit", makeWav(1, 1, 8000, 8, QByteArray("\x80\xc0\x00", 3)), 8000, 1, {0.0f, 0.5f, -1.0f}},
        {"16-bit stereo", makeWav(1, 2, 44100, 16, le(qint16(16384)) + le(qint16(-32768))), 44100, 2, {0.5f, -1.0f}},
        {"24-bit", makeWav(1, 1, 48000, 24, QByteArray("\x00\x00\x40\x00\x00\xc0", 6)), 48000, 1, {0.5f, -0.5f}},
        {"32-bit", makeWav(1, 1, 16000, 32, le(qint32(1073741824))), 16000, 1, {0.5f}},
        {"float", makeWav(3, 1, 16000, 32, float32), 16000, 1, {0.5f, -0.5f}},
        {"double", makeWav(3, 1, 22050, 64, float64), 22050, 1, {0.25f, -1.0f}},
        {"extensible 16-bit", makeWav(1, 1, 16000, 16, le(qint16(-16384)), true), 16000, 1, {-0.5f}},
        {"data chunk longer than the file",
         makeWav(1, 1, 16000, 16, le(qint16(8192)) + le(qint16(1)), false, 4000),
         16000,
         1,
         {0.25f, 1.0f / 32768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        writeBytes(path, c.file);
        const auto audio = WavFile::read(path);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->sampleRate, c.rate);
        EXPECT_EQ(audio->channels, c.channels);
        ASSERT_EQ(audio->samples.size(), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_NEAR(audio->samples[i], c.samples[i], 1e-6) << i;
    }
}

TEST(WavFile, BadFilesAreRefusedWithAReason)
{
    testsupport::TempFolder dir;
    // Each row breaks one thing. The cut at 12 + 24 keeps the RIFF header and the format chunk and
    // drops all that follows. Zero channels makes the frame size 0, which a reader must catch
    // before it divides by it.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not riff", QByteArray("OggS and then some more bytes")},
        {"no data chunk", makeWav(1, 1, 16000, 16, QByteArray()).left(12 + 24)},
        {"adpcm", makeWav(2, 1, 16000, 4, QByteArray(10, '\0'))},
        {"no channels", makeWav(1, 0, 16000, 16, QByteArray(4, '\0'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeBytes(path, c.bytes);
        QString error;
        EXPECT_FALSE(WavFile::read(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(readWavSamples(path).empty());
    }
    QString error;
    EXPECT_FALSE(WavFile::read(dir.filePath(QStringLiteral("missing.wav")), &error));
    EXPECT_FALSE(error.isEmpty());
    // The writer does not make missing parent folders; it reports failure.
    EXPECT_FALSE(writeWavSamples(dir.filePath(QStringLiteral("no folder/out.wav")), std::vector<float>(3)));
}

TEST(WavFile, WritesInPlaceOnlyOverWhatTheFileHolds)
{
    testsupport::TempFolder dir;
    const QString path = dir.filePath(QStringLiteral("output.wav"));
    const std::vector<float> ten(10, 0.5f);
    EXPECT_FALSE(WavFile::writeAt(path, 4, ten)) << "nothing to append to";
    ASSERT_TRUE(WavFile::writeAt(path, 0, ten));
    EXPECT_FALSE(WavFile::writeAt(path, 11, ten)) << "a gap after the data";
    // Replaces samples 4 and 5 of the ten. The checks below look at sample 4, now negative, and
    // sample 6, the first one after the replaced pair.
    ASSERT_TRUE(WavFile::writeAt(path, 4, std::vector<float>(2, -0.5f))); // inside: the length stays
    const auto back = readWavSamples(path);
    ASSERT_EQ(back.size(), 10u);
    EXPECT_LT(back[4], 0.0f);
    EXPECT_GT(back[6], 0.0f);

    // These 22 bytes are shorter than a WAV header. A write at an offset above 0 relies on the
    // header already there, while one at 0 replaces the file whatever it holds.
    writeBytes(path, QByteArray("not a recording at all"));
    EXPECT_FALSE(WavFile::writeAt(path, 2, ten)) << "another program's file is left alone";
    EXPECT_EQ(contents(path), QByteArray("not a recording at all"));
    ASSERT_TRUE(WavFile::writeAt(path, 0, ten)); // from the start: written anew
    EXPECT_EQ(readWavSamples(path).size(), 10u);
}

// Appends of random sizes give, after each one, exactly the file that writing all the
// samples so far whole gives.
TEST(WavFile, AppendsEqualTheWholeRewrite)
{
    testsupport::TempFolder dir;
    const QString appended = dir.filePath(QStringLiteral("appended.wav"));
    const QString whole = dir.filePath(QStringLiteral("whole.wav"));
    std::mt19937 rng(11);
    std::vector<float> samples;
    for (int round = 0; round < 40; ++round) {
        // About a third of the rounds append nothing, which must leave the file unchanged. The
        // fixed seed gives the same sizes on every run.
        const size_t n = rng() % 3 == 0 ? 0 : rng() % 5000;
        const size_t from = samples.size();
        for (size_t i = 0; i < n; ++i)
            samples.push_back(knownSample(from + i) * 1.2f); // some beyond full scale
        // The offset is the count before this round, so it equals what the file already holds:
        // neither a gap nor an overlap.
        ASSERT_TRUE(WavFile::writeAt(appended, qint64(from), std::span(samples).subspan(from)));
        ASSERT_TRUE(writeWavSamples(whole, samples));
        ASSERT_EQ(contents(appended), contents(whole)) << "round " << round;
    }
}

// A process killed while it appends leaves a whole, valid output.wav: the header's sizes
// agree and describe samples that are all on disk, and those samples are the ones written.
TEST(WavFile, AKilledWriterLeavesAValidFile)
{
    std::mt19937 rng(5);
    int killed = 0;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        testsupport::TempFolder dir;
        const QString path = dir.filePath(QStringLiteral("output.wav"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sayloft.*.info=false"));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(WAV_APPEND_CHILD), {dir.filePath(QString())});
        ASSERT_TRUE(child.waitForStarted());
        // The child prints its line once, after its first append has been waited for. From here on
        // at least 16000 samples are on disk, which the size check below relies on.
        ASSERT_TRUE(child.waitForReadyRead(10000)) << "the child never wrote";
        // A pause of 5 to 124 ms lets the kill land at different points of an append.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 120));
        child.kill(); // SIGKILL: no clean-up runs
        ASSERT_TRUE(child.waitForFinished(10000));
        // A killed child counts as a crash exit; one that got through all its appends would exit
        // normally and prove nothing about interruption.
        if (child.exitStatus() == QProcess::CrashExit)
            ++killed;

        const QByteArray file = contents(path);
        ASSERT_GE(file.size(), 44);
        const quint32 dataBytes = u32(file, 40);
        ASSERT_EQ(dataBytes % 2, 0u);
        // The file may be longer than the header says, because the kill can come after samples are
        // written and before the header counts them. The reverse would make the file invalid.
        ASSERT_GE(quint32(file.size() - 44), dataBytes) << "the header claims data that is not there";
        // The data size comes from the file itself, so this checks that the RIFF size at offset 4
        // agrees with it.
        expectHeader(file, dataBytes / 2);
        const auto samples = readWavSamples(path);
        ASSERT_EQ(samples.size(), dataBytes / 2);
        ASSERT_GE(samples.size(), 16000u);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(qint16(u16(file, 44 + 2 * int(i))), sampleToInt16(knownSample(i))) << i; // within ±1
    }
    EXPECT_EQ(killed, 8); // every run ended by the kill, none by finishing its appends
}

// On a full disk every write fails with the system's cause and leaves what was on disk
// as it was: a new file is not made, a file written before keeps its samples, and a file
// being appended to stays a valid recording of the samples that fitted.
TEST(WavFile, AFullDiskFailsTheWriteWithItsCause)
{
    testsupport::SmallDisk disk(256 * 1024);
    // Without the right to mount, the test is skipped; where mounting is allowed, a failed mount
    // fails the test.
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const std::vector<float> before(16000, 0.25f); // 1 s
    const QString kept = disk.filePath(QStringLiteral("kept.wav"));
    const QString grown = disk.filePath(QStringLiteral("grown.wav"));
    ASSERT_TRUE(WavFile::write(kept, before));
    ASSERT_TRUE(WavFile::write(grown, before));
    // One more second needs 32000 bytes, far more than the 8 KB given here, so each case below
    // runs out of space.
    ASSERT_TRUE(disk.fill(8 * 1024));

    // A positive samplesAfter is the exact count expected. The append uses -2, meaning that the
    // count is not fixed: some of the new samples may have fitted, but the first 16000 must
    // remain.
    struct Case {
        const char* name;
        QString path;
        std::function<bool(QString*)> write;
        qint64 samplesAfter; // -1: no file
    };
    const std::vector<float> second(16000, -0.5f);
    const QString fresh = disk.filePath(QStringLiteral("fresh.wav"));
    const Case cases[] = {
        {"a new file", fresh, [&](QString* e) { return WavFile::write(fresh, second, 16000, e); }, -1},
        {"a whole rewrite", kept, [&](QString* e) { return WavFile::write(kept, second, 16000, e); }, 16000},
        {"an append", grown, [&](QString* e) { return WavFile::writeAt(grown, 16000, second, 16000, e); }, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(c.write(&error));
        EXPECT_EQ(error, QStringLiteral("No space left on device")) << error.toStdString();
        if (c.samplesAfter == -1) {
            EXPECT_FALSE(QFile::exists(c.path));
            continue;
        }
        const auto back = WavFile::read(c.path);
        ASSERT_TRUE(back) << "the file is no longer a valid recording";
        if (c.samplesAfter > 0) {
            EXPECT_EQ(back->samples, readWavSamples(c.path));
            ASSERT_EQ(qint64(back->samples.size()), c.samplesAfter);
            // The old file holds 0.25 and the failed rewrite -0.5, so the last sample shows which
            // of the two survived. The tolerance covers 16-bit rounding.
            EXPECT_NEAR(back->samples.back(), 0.25f, 1e-3);
        } else {
            // What the header counts is on disk and is what was written.
            const QByteArray file = contents(c.path);
            // An exact match, unlike after a kill: a write that fails and returns must leave no
            // uncounted bytes behind.
            EXPECT_EQ(qint64(file.size()), 44 + 2 * qint64(back->samples.size()));
            ASSERT_GE(back->samples.size(), 16000u);
            EXPECT_NEAR(back->samples[15999], 0.25f, 1e-3);
        }
    }
    // kept.wav and grown.wav are two of the three, and fresh.wav must not exist, so a leftover
    // temporary file would raise the count.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files).size(), 3) << "no temporary file is left";

    // The in-memory image never touches the disk.
    EXPECT_TRUE(wavData(second.data(), second.size()).has_value());
}

// A file written in pieces is, after each piece, the file that writing all the samples so
// far whole gives, and reads back in windows as it grows.
TEST(WavWriter, PiecesEqualTheWholeFileAtEveryStep)
{
    testsupport::TempFolder dir;
    const QString grown = dir.filePath(QStringLiteral("grown.wav"));
    const QString whole = dir.filePath(QStringLiteral("whole.wav"));
    QString error;
    const std::unique_ptr<WavWriter> writer = WavWriter::create(grown, 16000, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    // Creating the writer already puts a valid header for zero samples on disk, before any append.
    expectHeader(contents(grown), 0);
    std::mt19937 rng(3);
    std::vector<float> samples;
    for (int round = 0; round < 30; ++round) {
        const size_t n = rng() % 4 == 0 ? 0 : 1 + rng() % 7000;
        const size_t from = samples.size();
        for (size_t i = 0; i < n; ++i)
            samples.push_back(knownSample(from + i) * 1.3f); // some beyond full scale
        ASSERT_TRUE(writer->append(std::span(samples).subspan(from), &error)) << error.toStdString();
        EXPECT_EQ(writer->samples(), qint64(samples.size()));
        ASSERT_TRUE(writeWavSamples(whole, samples));
        // The file is read through a second handle while the writer is still open, so an append
        // may not keep samples or header sizes in a buffer after it returns.
        ASSERT_EQ(contents(grown), contents(whole)) << "round " << round;
        // The latest piece, read back while the file stays open for more.
        const auto window = WavFile::readRange(grown, qint64(from), qint64(n), &error);
        ASSERT_TRUE(window) << error.toStdString();
        const std::vector<float> back = readWavSamples(whole);
        EXPECT_TRUE(std::equal(window->begin(), window->end(), back.begin() + ptrdiff_t(from)));
    }
    // Starts two samples before the end and asks for three. The read must fail as a whole rather
    // than return the two that exist.
    EXPECT_FALSE(WavFile::readRange(grown, qint64(samples.size()) - 2, 3, &error)) << "past what the file holds";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WavWriter::create(dir.filePath(QStringLiteral("no folder/out.wav")), 16000, &error));
}

// On a full disk an append fails with the system's cause and the file stays the valid
// recording of what fitted; once there is space again the appends go on from there.
TEST(WavWriter, AFullDiskFailsAnAppendAndTheNextOneGoesOn)
{
    testsupport::SmallDisk disk(256 * 1024);
    if (!disk.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
    ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
    const QString path = disk.filePath(QStringLiteral("output.wav"));
    const std::unique_ptr<WavWriter> writer = WavWriter::create(path);
    ASSERT_TRUE(writer);
    std::vector<float> all(16000, 0.25f);
    ASSERT_TRUE(writer->append(all));
    ASSERT_TRUE(disk.fill(6 * 1024)); // room for part of the next append only
    const std::vector<float> second(16000, -0.5f);
    QString error;
    EXPECT_FALSE(writer->append(second, &error));
    EXPECT_EQ(error, QStringLiteral("No space left on device")) << error.toStdString();
    // A failed append counts for nothing: even the samples that had room are gone from the file,
    // which is back at 32044 bytes. The caller can therefore pass the same samples again without
    // doubling any.
    EXPECT_EQ(writer->samples(), 16000);
    EXPECT_EQ(contents(path).size(), 44 + 2 * 16000);
    expectHeader(contents(path), 16000);

    disk.freeSpace();
    // Repeats the whole failed second. The comparison with a file written in one go shows that the
    // failed attempt left no gap, duplicate or wrong position.
    ASSERT_TRUE(writer->append(second, &error)) << error.toStdString();
    all.insert(all.end(), second.begin(), second.end());
    const QString whole = disk.filePath(QStringLiteral("whole.wav"));
    ASSERT_TRUE(writeWavSamples(whole, all));
    EXPECT_EQ(contents(path), contents(whole));
}
