// The History window as a user opens it from the tray: it lists what earlier runs of the
// program stored, and a recording an interrupted run left without its text.

#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

constexpr auto kTranscriptionTimeout = 90s;

// The first line of a recording in the list: its text, "No result" when it has none.
QString previewOf(const QJsonObject& meta)
{
    const QString result = meta.value("result").toString();
    return result.isEmpty() ? QStringLiteral("No result") : result;
}

class HistoryWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "%s\n", qPrintable(session.logs()));
    }

    // Starts the program and opens History from the tray menu; its pid.
    qint64 openHistoryFromTheTray()
    {
        QProcess* program = session.start({});
        EXPECT_TRUE(session.waitForInstanceSocket());
        const qint64 pid = program->processId();
        EXPECT_TRUE(chooseTrayMenuItem(pid, QStringLiteral("History..."))) << windowList(pid).toStdString();
        EXPECT_TRUE(waitFor([&] { return windowNamed(pid, QStringLiteral("History")).has_value(); }, 15s))
            << windowList(pid).toStdString();
        return pid;
    }

    ProgramSession session;
};

} // namespace

TEST_F(HistoryWindow, ListsTheRecordingsOfAnEarlierRun)
{
    ASSERT_TRUE(session.isValid());
    // One run stores two recordings, of two different files.
    QProcess* first = session.start({testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kTranscriptionTimeout));
    EXPECT_EQ(session.runToExit({testDataPath("speech_dialogue.wav")}, 10s), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 2; }, kTranscriptionTimeout));
    session.stop(first);
    const QStringList folders = session.finishedRecordings(); // oldest first
    const QJsonObject older = *session.metadata(folders.at(0));
    const QJsonObject newer = *session.metadata(folders.at(1));
    const QString olderTitle = previewOf(older), newerTitle = previewOf(newer);

    // A second run opens History from the tray: both are listed.
    const qint64 pid = openHistoryFromTheTray();
    QStringList texts;
    EXPECT_TRUE(waitFor(
        [&] {
            texts = textsOf(pid);
            return texts.contains(olderTitle) && texts.contains(newerTitle)
                && (olderTitle != newerTitle || texts.count(olderTitle) >= 2);
        },
        15s))
        << "titles " << olderTitle.toStdString() << " | " << newerTitle.toStdString()
        << "; the program shows: " << texts.join(" | ").toStdString();
    ASSERT_NE(olderTitle, newerTitle) << "two files give two different texts, so each row is told apart";

    // Selecting the older one shows its transcript beside the list.
    const AccessibleElement row = findElement(pid, {}, [&](const QString& name) { return name == olderTitle; });
    ASSERT_TRUE(row);
    const qsizetype shownBefore = textsOf(pid).count(olderTitle);
    ASSERT_TRUE(clickElement(row));
    EXPECT_TRUE(waitFor([&] { return textsOf(pid).count(olderTitle) > shownBefore; }, 10s))
        << "the selected recording's text is shown: " << textsOf(pid).join(" | ").toStdString();
}

TEST_F(HistoryWindow, ARecordingLeftWithoutItsTextIsListedWithItsAudio)
{
    ASSERT_TRUE(session.isValid());
    const QDir recordings(session.recordingsPath());
    // A run killed during the transcription: output.wav and no meta.json.
    const qint64 started = 1700000000;
    const QString interrupted = QString::number(started);
    ASSERT_TRUE(recordings.mkpath(interrupted));
    ASSERT_TRUE(QFile::copy(testDataPath("speech_one_voice.wav"), recordings.filePath(interrupted + "/output.wav")));
    // Folders with no audio worth the name are left as they are.
    const QString noAudio = QString::number(started + 100), notAudio = QString::number(started + 200);
    ASSERT_TRUE(recordings.mkpath(noAudio));
    ASSERT_TRUE(recordings.mkpath(notAudio));
    {
        QFile junk(recordings.filePath(notAudio + "/output.wav"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a wave file at all, only text");
    }
    const std::optional<WavInfo> wav = readWav(testDataPath("speech_one_voice.wav"));
    ASSERT_TRUE(wav);

    const qint64 pid = openHistoryFromTheTray();
    const QString date = QLocale().toString(QDateTime::fromSecsSinceEpoch(started).date(), "d MMMM");
    const QString duration = QStringLiteral("%1s").arg(qint64(wav->seconds()));
    QStringList texts;
    EXPECT_TRUE(waitFor(
        [&] {
            texts = textsOf(pid);
            return texts.contains("No result") && texts.contains(date);
        },
        15s))
        << "expected a row of " << date.toStdString() << ", " << duration.toStdString()
        << " with no text; the program shows: " << texts.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.trimmed() == duration; }))
        << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.count("No result"), 1) << "only the folder with audio is listed";

    const std::optional<QJsonObject> meta = session.metadata(interrupted);
    ASSERT_TRUE(meta) << "the recording is kept with a meta.json of its own";
    EXPECT_EQ(meta->value("result").toString(), "");
    EXPECT_NEAR(meta->value("duration").toDouble(), wav->seconds() * 1000.0, 2.0);
    EXPECT_EQ(meta->value("datetime").toString(),
              QDateTime::fromSecsSinceEpoch(started, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_TRUE(QFile::exists(recordings.filePath(interrupted + "/output.wav")));
    EXPECT_FALSE(session.metadata(noAudio).has_value());
    EXPECT_FALSE(QFile::exists(recordings.filePath(notAudio + "/meta.json")));
    EXPECT_TRUE(QFile::exists(recordings.filePath(notAudio + "/output.wav")));
}
