/*
 * Checks how a recording is presented and found on disk: duration and date texts, the record built
 * from a folder's metadata, the levels drawn as a waveform, and the store's recovery and listing.
 * The expected values are mostly tables of input and result, run in a loop with a trace naming the
 * case. The tests build their files in temporary folders and close them before the code under test
 * reads them. Failures are checked along with their reports, either a log line, an error text or a
 * signal from the crash reporter.
 */
#include "core/Logging.h"
#include "core/CrashReporter.h"
#include "history/Recording.h"
#include "history/RecordingStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A 44-byte header (content unchecked by the reader) and the samples.
QString writeWav(const QTemporaryDir& dir, const std::vector<std::int16_t>& samples, int headerBytes = 44)
{
    // The name comes from the sample count, so two cases of equal length share a path and the
    // later one overwrites the earlier. That works as long as each file is read before the next is
    // written.
    const QString path = dir.filePath(QStringLiteral("a%1.wav").arg(samples.size()));
    QByteArray bytes(headerBytes, 'H');
    for (std::int16_t s : samples) {
        // Samples are stored low byte first, as WAV needs: -5 is 0xFFFB and becomes the bytes FB
        // FF.
        bytes.append(char(s & 0xff));
        bytes.append(char((s >> 8) & 0xff));
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(RecordingFormat, DurationAndClock)
{
    // Milliseconds are dropped, not rounded, so 999 is still 0 seconds. A larger unit appears once
    // it is reached, and the smaller ones then stay even at zero. Numbers are padded with a space
    // to two places, which is a minimum: 100 hours keeps its three digits.
    const std::vector<std::pair<std::int64_t, const char*>> durations = {
        {0, " 0s"},
        {999, " 0s"},
        {59999, "59s"},
        {60000, " 1m  0s"},
        {61000, " 1m  1s"},
        {3599999, "59m 59s"},
        {3600000, " 1h  0m  0s"},
        {3661000, " 1h  1m  1s"},
        {360000000, "100h  0m  0s"},
    };
    for (const auto& [ms, text] : durations)
        EXPECT_EQ(formatDuration(ms), text) << ms;
    // The clock shows only minutes and seconds, and whole hours fall away: 3725000 ms is 62
    // minutes and 5 seconds, shown as 02:05, the same as 125000 ms.
    const std::vector<std::pair<std::int64_t, const char*>> clocks
        = {{0, "00:00"}, {125000, "02:05"}, {3725000, "02:05"}, {59999, "00:59"}};
    for (const auto& [ms, text] : clocks)
        EXPECT_EQ(formatClock(ms), text) << ms;
}

TEST(RecordingFormat, DateStringsInTheLocalZone)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The stored time is UTC. Two hours east, 23:30 on 1 July becomes 1:30 on 2 July, so the case
    // fails if the zone is ignored or applied to the time but not the date.
    const auto strings = recordingDateStrings("2024-07-01T23:30:00", QTimeZone(2 * 3600), english);
    EXPECT_EQ(strings.dateString, "2 July");
    EXPECT_EQ(strings.timeRangeString, "1:30 am");
    // Only the date at the start and the time somewhere after it are checked; the wording between
    // them is left to the locale.
    EXPECT_TRUE(strings.datetimeISOString.startsWith("Jul 2, 2024")) << strings.datetimeISOString.toStdString();
    EXPECT_TRUE(strings.datetimeISOString.contains("1:30")) << strings.datetimeISOString.toStdString();

    // Text that is not a stored datetime is passed through to all three strings as it stands,
    // including one with a zone suffix.
    for (const char* text : {"", "yesterday", "2024-07-01T23:30:00Z"}) {
        const auto unchanged = recordingDateStrings(text, QTimeZone(0), english);
        EXPECT_EQ(unchanged.dateString, text);
        EXPECT_EQ(unchanged.timeRangeString, text);
        EXPECT_EQ(unchanged.datetimeISOString, text);
    }
}

TEST(RecordingRecord, ReadsMetadataAndDrawsNewIds)
{
    QTemporaryDir dir;
    const QString meta = dir.filePath("meta.json");
    QFile f(meta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"datetime":"2024-07-01T14:05:09","duration":61000,"processingTime":999,"result":"Hi"})");
    // Closing flushes the text; without it make could read an empty or partial file.
    f.close();
    // Both calls get the same paths, so differing ids show that the id is drawn on each call and
    // not derived from the folder. No output.wav is created, which means that building the record
    // does not depend on the audio being there.
    const Recording a = Recording::make(dir.path(), meta, dir.filePath("output.wav"));
    const Recording b = Recording::make(dir.path(), meta, dir.filePath("output.wav"));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.metadata.result, "Hi");
    EXPECT_EQ(a.durationString, " 1m  1s");
    EXPECT_EQ(a.processingTimeString, " 0s");
    // The date text depends on the zone and locale of the machine, so only its presence is
    // checked.
    EXPECT_FALSE(a.dateString.isEmpty());
}

TEST(RecordingRecord, UnreadableMetadataGivesDefaultRecordAndEmptyStrings)
{
    QTemporaryDir dir;
    testsupport::LogCapture log(QtCriticalMsg);
    const Recording r = Recording::make(dir.path(), dir.filePath("missing.json"), dir.filePath("output.wav"));
    EXPECT_EQ(r.metadata.modelName, "Standard");
    EXPECT_EQ(r.metadata.languageSelected, "en");
    // The default record does have a valid datetime, yet the display strings stay empty, so that a
    // made-up date or length is not shown for a recording whose metadata could not be read.
    EXPECT_TRUE(r.durationString.isEmpty());
    EXPECT_TRUE(r.dateString.isEmpty());
    EXPECT_TRUE(r.datetimeISOString.isEmpty());
    // Exactly one critical line is expected, so the same failure must not be logged twice along
    // the way.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("Error parsing recording metadata: ")) << log.lines[0].toStdString();
}

TEST(RecordingWaveform, PeakLevelsPerBar)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        int bars;
        std::vector<float> levels;
    };
    // Each bar covers samples / bars values, rounded down, and shows the largest signed one
    // divided by 32767. Of {-30000, 100, -5, -7} in two bars, the first gives 100 and the second
    // -5. With five samples in two bars each takes two, and the 30000 at the end is dropped. A bar
    // without samples sits at -1, and -32768, which would fall just below -1, is clamped.
    const std::vector<Case> cases = {
        {"signed peak, not magnitude", {-30000, 100, -5, -7}, 2, {100 / 32767.0f, -5 / 32767.0f}},
        {"full scale clamps", {32767, -32768}, 2, {1.0f, -1.0f}},
        {"more bars than samples", {1000, 2000}, 3, {-1.0f, -1.0f, -1.0f}},
        {"header only", {}, 2, {-1.0f, -1.0f}},
        {"leftover samples ignored", {1, 2, 3, 4, 30000}, 2, {2 / 32767.0f, 4 / 32767.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto levels = loadFloatSamples(writeWav(dir, c.samples), c.bars);
        ASSERT_TRUE(levels.has_value());
        // The sizes must match before the loop below indexes both vectors.
        ASSERT_EQ(levels->size(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_FLOAT_EQ((*levels)[i], c.levels[i]) << i;
    }
}

TEST(RecordingWaveform, ShortAndMissingFiles)
{
    QTemporaryDir dir;
    QFile shortFile(dir.filePath("short.wav"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(20, 'R'));
    shortFile.close();
    // Twenty bytes do not even fill the header. The result is present but empty, unlike the
    // header-only case above, which still gives one level of -1 per bar.
    const auto levels = loadFloatSamples(shortFile.fileName(), 8);
    ASSERT_TRUE(levels.has_value());
    EXPECT_TRUE(levels->empty()); // shorter than the header: nothing to show

    QString error;
    // A file that cannot be opened gives no value at all, and the reason goes to the optional
    // third argument, which the other calls leave out.
    EXPECT_FALSE(loadFloatSamples(dir.filePath("missing.wav"), 8, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

// At start the recovery lists what a killed program left with audio and removes the
// folders it left empty; anything else it finds is left as it is.
TEST(RecordingStoreRecovery, EmptyFoldersGoOthersStay)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    // Builds a WAV file with a real header, because recovery must tell audio from an empty
    // recording. For 16000 samples, one second, the data size is 32000 and the RIFF size 32036.
    // The numbers are copied in the machine's byte order, which matches the format on
    // little-endian hosts.
    const auto wav = [](int samples) {
        QByteArray header(44, '\0');
        std::memcpy(header.data(), "RIFF", 4);
        const quint32 riff = 36 + 2 * quint32(samples), data = 2 * quint32(samples), rate = 16000, bytes = 32000;
        std::memcpy(header.data() + 4, &riff, 4);
        std::memcpy(header.data() + 8, "WAVEfmt ", 8);
        const quint32 fmtSize = 16;
        const quint16 pcm = 1, mono = 1, align = 2, bits = 16;
        std::memcpy(header.data() + 16, &fmtSize, 4);
        std::memcpy(header.data() + 20, &pcm, 2);
        std::memcpy(header.data() + 22, &mono, 2);
        std::memcpy(header.data() + 24, &rate, 4);
        std::memcpy(header.data() + 28, &bytes, 4);
        std::memcpy(header.data() + 32, &align, 2);
        std::memcpy(header.data() + 34, &bits, 2);
        std::memcpy(header.data() + 36, "data", 4);
        std::memcpy(header.data() + 40, &data, 4);
        return header + QByteArray(2 * samples, '\x02');
    };
    struct Case {
        const char* folder;
        std::optional<QByteArray> file; // output.wav
        const char* other; // another file in it
        // kept tells whether the folder is still there afterwards; listed tells whether recovery
        // returns it and writes a meta.json into it.
        bool kept, listed;
    };
    // Only the folder with nothing in it goes. A header without samples is not worth recovering
    // but still counts as content, as does a hidden file, so those folders stay without being
    // listed.
    const Case cases[] = {
        {"1700000000", std::nullopt, nullptr, false, false},  {"1700000100", wav(16000), nullptr, true, true},
        {"1700000200", wav(0), nullptr, true, false},         {"1700000300", std::nullopt, "notes.txt", true, false},
        {"1700000400", std::nullopt, ".hidden", true, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(root.mkpath(c.folder));
        if (c.file) {
            QFile f(root.filePath(QString::fromLatin1(c.folder) + "/output.wav"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        if (c.other) {
            QFile f(root.filePath(QString::fromLatin1(c.folder) + "/" + c.other));
            // Opening for writing is enough to create the file; its presence matters here, not its
            // content.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // All folders exist before the single call, so one run has to sort out the mixed set.
    const QStringList recovered = RecordingStore(dir.path()).recoverInterrupted();
    EXPECT_EQ(recovered, QStringList{root.filePath("1700000100")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(root.exists(c.folder), c.kept);
        EXPECT_EQ(QFileInfo::exists(root.filePath(QString::fromLatin1(c.folder) + "/meta.json")), c.listed);
    }
}

// A recordings folder that cannot be listed is logged and handed to error reporting.
TEST(RecordingStoreListing, AFailedListingReachesErrorReporting)
{
    QTemporaryDir dir;
    // A plain file stands where the recordings folder is expected, which makes the listing fail
    // with a fixed system error and needs no change of permissions.
    const QString notAFolder = dir.filePath("recordings");
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CrashReporter reporter;
    reporter.start(QUrl());
    QStringList reported;
    QObject::connect(&reporter, &CrashReporter::captured, [&](const QString& error) { reported << error; });
    // The installed reporter is reached through a global pointer to this local object, so it has
    // to be uninstalled before the test ends.
    CrashReporter::install(&reporter);
    const RecordingStore::Listing listing = RecordingStore(notAFolder).list(50, false);
    CrashReporter::install(nullptr);
    EXPECT_TRUE(listing.failed);
    EXPECT_TRUE(listing.recordings.isEmpty());
    EXPECT_EQ(reported, QStringList{"Error fetching recordings: Not a directory"});

    // A folder that lists, even empty, is no failure.
    reported.clear();
    CrashReporter::install(&reporter);
    // The folder does contain the plain file from above, which is no recording but no reason to
    // fail either.
    EXPECT_FALSE(RecordingStore(dir.path()).list(50, false).failed);
    CrashReporter::install(nullptr);
    EXPECT_TRUE(reported.isEmpty());
}
