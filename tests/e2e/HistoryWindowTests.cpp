// The History window as a user opens it from the tray: it lists what earlier runs of the
// program stored, and a recording an interrupted run left without its text.

#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// The rows of the History list as a screen reader finds them, each named by its text.
std::vector<ListRow> listedRows(qint64 pid)
{
    return listRows(pid);
}

QString rowNames(const std::vector<ListRow>& rows)
{
    QStringList names;
    for (const ListRow& row : rows)
        names << row.name;
    return names.join(QStringLiteral(" | "));
}

// The button whose tool tip says help: each button is pointed at until its tip shows.
AccessibleElement buttonWithTip(qint64 pid, const QString& help)
{
    std::vector<AccessibleElement> buttons;
    if (const AccessibleElement app = AccessibilityService::current().applicationElement(pid))
        visit(app, [&](const AccessibleElement& e) {
            if (const auto role = e.role(); role.ok() && role.value().role == QLatin1String("AXButton"))
                buttons.push_back(e);
        });
    for (const AccessibleElement& button : buttons) {
        const auto frame = button.extents();
        if (!frame.ok() || frame.value().isEmpty())
            continue;
        const QPoint at = frame.value().center().toPoint();
        QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        if (waitFor([&] { return textsOf(pid).contains(help); }, 1500ms))
            return button;
    }
    return {};
}

QString clipboardText()
{
    return commandOutput("xclip", {"-o", "-selection", "clipboard"});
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
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kRecognitionBound));
    EXPECT_EQ(session.runToExit({testDataPath("speech_dialogue.wav")}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 2; }, kRecognitionBound));
    session.stop(first);
    const QStringList folders = session.finishedRecordings(); // oldest first
    const QString older = session.metadata(folders.at(0))->value("result").toString();
    const QString newer = session.metadata(folders.at(1))->value("result").toString();
    ASSERT_FALSE(older.isEmpty() || newer.isEmpty() || older == newer) << "two files give two texts";

    // A second run opens History from the tray: both are listed, the newest first.
    const qint64 pid = openHistoryFromTheTray();
    std::vector<ListRow> rows;
    EXPECT_TRUE(waitFor([&] { return (rows = listedRows(pid)).size() == 2; }, 15s))
        << rows.size() << " rows listed: " << rowNames(rows).toStdString() << "\n"
        << treeOf(pid).toStdString();
    ASSERT_EQ(rows.size(), 2u);
    // Each row is named by its text, then its date and duration.
    EXPECT_TRUE(rows.at(0).name.startsWith(newer)) << rows.at(0).name.toStdString();
    EXPECT_TRUE(rows.at(1).name.startsWith(older)) << rows.at(1).name.toStdString();

    // Selecting a recording shows its transcript beside the list; the detail's text is
    // drawn with Qt Quick text too, so it is read through its "Copy to clipboard" button.
    ASSERT_TRUE(clickElement(rows.at(1).element));
    const AccessibleElement copy = buttonWithTip(pid, QStringLiteral("Copy to clipboard"));
    ASSERT_TRUE(copy) << treeOf(pid).toStdString();
    ASSERT_TRUE(clickElement(copy));
    EXPECT_TRUE(waitFor([&] { return clipboardText() == older; }, 10s))
        << "the older recording's text: " << older.left(80).toStdString()
        << "\ncopied: " << clipboardText().left(80).toStdString();
    ASSERT_TRUE(clickElement(rows.at(0).element));
    testsupport::spin(500ms);
    ASSERT_TRUE(clickElement(copy));
    EXPECT_TRUE(waitFor([&] { return clipboardText() == newer; }, 10s))
        << "the newer recording's text: " << newer.left(80).toStdString()
        << "\ncopied: " << clipboardText().left(80).toStdString();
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

    // History lists it, and only it.
    const qint64 pid = openHistoryFromTheTray();
    std::vector<ListRow> rows;
    EXPECT_TRUE(waitFor([&] { return (rows = listedRows(pid)).size() == 1; }, 15s))
        << rows.size() << " rows listed: " << rowNames(rows).toStdString() << "\n"
        << treeOf(pid).toStdString();
    testsupport::spin(1s);
    EXPECT_EQ(listedRows(pid).size(), 1u) << "only the folder with audio is listed: " << rowNames(rows).toStdString();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().name.startsWith(QStringLiteral("No result, "))) << rows.front().name.toStdString();

    // Its record: the audio's duration, the start the folder is named by, no text.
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

    // Selected, it offers its audio to play.
    ASSERT_TRUE(clickElement(rows.front().element));
    EXPECT_TRUE(waitFor([&] { return treeOf(pid).contains("AXButton"); }, 10s)) << treeOf(pid).toStdString();
}
