// The running program on a full disk and after a kill: a dictation by the shortcut whose
// recording cannot be written, a recording killed or cancelled midway, and the next start.

#include "HelperWindowProcess.h"
#include "ProgramAccessibility.h"

#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <optional>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// The field's text once it is not empty.
QString waitForText(const HelperWindowProcess& field, std::chrono::milliseconds timeout)
{
    QString text;
    waitFor(
        [&] {
            for (const QString& line : field.lines())
                if (line.startsWith(QLatin1String("text:")) && line.size() > 5)
                    text = line.mid(5);
            return !text.isEmpty();
        },
        timeout);
    return text;
}

bool pressKeys(const char* keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"key", "--delay", "0", keys});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// Starts the program and waits until its shortcuts are live.
QProcess* startProgram(ProgramSession& session)
{
    QProcess* program = session.start({});
    // After a kill the old socket file stays: the program owns the instance once it builds
    // its parts, and has finished starting once a later start is handed over to it.
    if (!waitFor([&] { return session.outputOf(program).contains("Initializing whisperState"); }, kStartBound))
        return nullptr;
    if (!session.programHasStarted())
        return nullptr;
    return program;
}

// Starts a recording by the shortcut; the new recording's folder, empty when none came.
QString startRecording(const ProgramSession& session)
{
    const QStringList before = session.recordingFolders();
    if (!pressKeys("alt+space"))
        return {};
    QString folder;
    waitFor(
        [&] {
            for (const QString& name : session.recordingFolders())
                if (!before.contains(name))
                    folder = name;
            return !folder.isEmpty();
        },
        15s);
    return folder;
}

// Lets a recording run until `seconds` passed since its folder appeared.
void recordFor(double seconds)
{
    QElapsedTimer running;
    running.start();
    waitFor([&] { return running.elapsed() >= qint64(seconds * 1000); },
            std::chrono::milliseconds(qint64(seconds * 1000) + 5000));
}

} // namespace

// A shortcut dictation whose recording cannot be written: the program does not crash, the
// text still arrives, and an alert names the folder and the cause. A start with the disk
// still full runs, and a file handed to it is refused with the space it needs, without a
// crash either.
// The program started on a small disk of its own (a 4 MB tmpfs under its folder), with a
// helper window that has the focus.
class FullDiskDictation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.isValid());
        if (!disk.mayMount())
            GTEST_SKIP() << "mounting the small tmpfs needs CAP_SYS_ADMIN, which this process lacks: "
                         << disk.error().toStdString();
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        field.emplace(QStringLiteral(SAYLOFT_E2E_TEXT_FIELD), QStringList{QStringLiteral("clipboard")},
                      session.environment());
        ASSERT_TRUE(field->waitForLine("ready", 10s)) << "the helper window never got the focus";
        program = startProgram(session);
        ASSERT_NE(program, nullptr) << qPrintable(session.logs());
    }
    ProgramSession session;
    testsupport::SmallDisk disk{4 * 1024 * 1024, session.appFolderPath()};
    std::optional<HelperWindowProcess> field;
    QProcess* program = nullptr;
};

TEST_F(FullDiskDictation, AFullDiskIsToldAndTheDictationGoesOn)
{
    ASSERT_TRUE(field->waitForLine("ready", 1s));
    const QString folder = startRecording(session);
    ASSERT_FALSE(folder.isEmpty()) << "Alt+Space did not start a recording" << qPrintable(session.logs());
    ASSERT_TRUE(disk.fill(0));
    ASSERT_TRUE(playIntoMicrophone(testDataPath("speech_one_voice.wav")));
    ASSERT_TRUE(pressKeys("alt+space"));

    const qint64 pid = program->processId();
    const QString folderPath = QDir(session.recordingsPath()).filePath(folder);
    QStringList texts;
    EXPECT_TRUE(waitFor(
        [&] {
            texts = textsOf(pid);
            return texts.join('\n').contains("No space left on device");
        },
        kRecognitionBound))
        << "shown: " << texts.join(" | ").toStdString() << qPrintable(session.logs());
    const QString shown = texts.join('\n');
    EXPECT_TRUE(shown.contains("Could not save the recording")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(folderPath)) << shown.toStdString();
    EXPECT_FALSE(waitForText(*field, 20s).isEmpty()) << "the text never arrived" << qPrintable(session.logs());
    EXPECT_FALSE(session.metadata(folder).has_value());
    ASSERT_EQ(program->state(), QProcess::Running) << qPrintable(session.logs());
    ProgramSession::stop(program);

    // The disk is still full.
    QProcess* again = session.start({});
    // The killed program's socket file is still there: the new start is waited for until it
    // owns the instance, or the file's start below could race it and become the owner.
    ASSERT_TRUE(waitFor([&] { return session.outputOf(again).contains("Initializing whisperState"); }, kStartBound))
        << qPrintable(session.logs());
    ASSERT_TRUE(session.waitForInstanceSocket()) << qPrintable(session.logs());
    EXPECT_EQ(session.runToExit({testDataPath("speech_one_voice.wav")}, kStartBound), std::optional<int>(0));
    EXPECT_TRUE(waitFor(
        [&] {
            const QString told = textsOf(again->processId()).join('\n');
            // A file's recording is written before it is recognised: told before anything is.
            return told.contains("Could not transcribe the recording") && told.contains("MB free");
        },
        kRecognitionBound))
        << qPrintable(session.logs());
    EXPECT_EQ(again->state(), QProcess::Running) << qPrintable(session.logs());
}

// A recording cancelled after 20 s leaves nothing; one killed 5 s after its start keeps
// all but about the last second: the next start lists it with its audio, and removes the
// empty folder a kill before the first second leaves.
TEST(DiskFault, AKilledRecordingIsListedAndACancelledOneIsNot)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = startProgram(session);
    ASSERT_NE(program, nullptr) << qPrintable(session.logs());

    const QString cancelled = startRecording(session);
    ASSERT_FALSE(cancelled.isEmpty()) << qPrintable(session.logs());
    recordFor(20);
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(waitFor([&] { return !session.recordingFolders().contains(cancelled); }, 20s))
        << "the cancelled recording's folder stays: " << session.recordingFolders().join(' ').toStdString();

    const QString killed = startRecording(session);
    ASSERT_FALSE(killed.isEmpty()) << qPrintable(session.logs());
    recordFor(5);
    program->kill(); // SIGKILL: nothing is finished
    ASSERT_TRUE(program->waitForFinished(10000));
    ASSERT_TRUE(QDir(session.recordingsPath()).mkdir("1600000000")); // what a kill within the first second leaves

    QProcess* again = startProgram(session);
    ASSERT_NE(again, nullptr) << qPrintable(session.logs());
    ASSERT_TRUE(waitFor([&] { return session.metadata(killed).has_value(); }, kStartBound))
        << "the killed recording is not listed" << qPrintable(session.logs());
    const auto wav = readWav(QDir(session.recordingsPath()).filePath(killed + "/output.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataBytes, 2 * qint64(wav->samples.size())) << "the header counts what is on disk";
    EXPECT_GE(wav->seconds(), 4.0);
    EXPECT_GE(session.metadata(killed)->value("duration").toDouble(), 4000.0);
    EXPECT_EQ(session.finishedRecordings(), QStringList{killed}) << "History lists the killed recording only";
    EXPECT_FALSE(session.recordingFolders().contains(cancelled));
    EXPECT_FALSE(session.recordingFolders().contains("1600000000"));
}

// A recording killed after 20 s is listed with all but about its last second.
TEST(DiskFault, ALongKilledRecordingKeepsItsAudio)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = startProgram(session);
    ASSERT_NE(program, nullptr) << qPrintable(session.logs());
    const QString killed = startRecording(session);
    ASSERT_FALSE(killed.isEmpty()) << qPrintable(session.logs());
    recordFor(20);
    program->kill();
    ASSERT_TRUE(program->waitForFinished(10000));

    ASSERT_NE(startProgram(session), nullptr) << qPrintable(session.logs());
    ASSERT_TRUE(waitFor([&] { return session.metadata(killed).has_value(); }, kStartBound))
        << qPrintable(session.logs());
    const auto wav = readWav(QDir(session.recordingsPath()).filePath(killed + "/output.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataBytes, 2 * qint64(wav->samples.size()));
    EXPECT_GE(wav->seconds(), 18.5);
    EXPECT_GE(session.metadata(killed)->value("duration").toDouble(), 18500.0);
}

// A dictation whose recording the full disk keeps from being stored: the alert says it is
// not kept in History, and it is not, neither while the program runs once space is free
// again nor at the next start (no fragment of its audio listed without its text).
TEST_F(FullDiskDictation, HistoryKeepsWhatTheFullDiskAlertSays)
{
    const QString folder = startRecording(session);
    ASSERT_FALSE(folder.isEmpty()) << "Alt+Space did not start a recording" << qPrintable(session.logs());
    // Some audio reaches output.wav before the disk fills: the fragment a kill would keep.
    const QString wav = QDir(session.recordingsPath()).filePath(folder + "/output.wav");
    ASSERT_TRUE(waitFor([&] { return QFileInfo(wav).size() > 44; }, 15s)) << qPrintable(session.logs());
    ASSERT_TRUE(disk.fill(0));
    ASSERT_TRUE(playIntoMicrophone(testDataPath("speech_one_voice.wav")));
    ASSERT_TRUE(pressKeys("alt+space"));

    QString shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = textsOf(program->processId()).join('\n');
            return shown.contains("Could not save the recording");
        },
        kRecognitionBound)) // the alert follows the recognition
        << "shown: " << shown.toStdString() << qPrintable(session.logs());
    EXPECT_TRUE(shown.contains("No space left on device")) << shown.toStdString();
    ASSERT_TRUE(shown.contains("not kept in History")) << shown.toStdString();
    EXPECT_FALSE(waitForText(*field, 20s).isEmpty()) << "the text never arrived" << qPrintable(session.logs());
    disk.freeSpace();
    EXPECT_FALSE(session.recordingFolders().contains(folder)) << "the recording the alert denied stays on disk";
    ProgramSession::stop(program);

    // An interrupted recording of an earlier run: listed at the next start, which shows that
    // the start-up recovery has run.
    const QString earlier = QStringLiteral("1600000000");
    ASSERT_TRUE(QDir(session.recordingsPath()).mkdir(earlier));
    ASSERT_TRUE(QFile::copy(testDataPath("speech_one_voice.wav"),
                            QDir(session.recordingsPath()).filePath(earlier + "/output.wav")));
    ASSERT_NE(startProgram(session), nullptr) << qPrintable(session.logs());
    ASSERT_TRUE(waitFor([&] { return session.metadata(earlier).has_value(); }, kStartBound))
        << qPrintable(session.logs());
    EXPECT_EQ(session.finishedRecordings().join(' ').toStdString(), earlier.toStdString())
        << "History lists what the alert denied";
    EXPECT_FALSE(session.recordingFolders().contains(folder));
}
