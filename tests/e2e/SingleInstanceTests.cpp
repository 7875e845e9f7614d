// One instance of the program per user, whatever happens to its socket and however
// close together two starts come.

#include "ProgramAccessibility.h"

#include "support/AbstractNameSquatter.h"
#include "support/OtherUserPeer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <csignal>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

// A clean-up of the runtime folder removed the instance's socket, or its socket and lock
// file: a later start still hands its file to the running instance, which transcribes it,
// and never becomes a second instance; the instance makes its files again.
TEST(SingleInstance, AfterACleanUpTheRunningInstanceStillTakesTheFile)
{
    for (const bool lockToo : {false, true}) {
        SCOPED_TRACE(lockToo ? "socket and lock removed" : "socket removed");
        ProgramSession session;
        ASSERT_TRUE(session.isValid());
        QProcess* first = session.start({});
        ASSERT_TRUE(session.waitForInstanceSocket());
        const QString lock = session.instanceSockets().first() + QStringLiteral(".lock");
        for (const QString& socket : session.instanceSockets())
            ASSERT_TRUE(QFile::remove(socket)) << socket.toStdString();
        if (lockToo) {
            ASSERT_TRUE(QFile::remove(lock));
        }

        EXPECT_EQ(session.runToExit({testDataPath("speech_one_voice.wav")}, kStartBound), std::optional<int>(0))
            << qPrintable(session.logs());
        EXPECT_EQ(session.runToExit({}, kStartBound), std::optional<int>(0)) << "a second instance runs";
        EXPECT_EQ(first->state(), QProcess::Running);
        ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kRecognitionBound))
            << qPrintable(session.logs());
        EXPECT_TRUE(session.waitForInstanceSocket()) << "the socket was not made again\n" << qPrintable(session.logs());
        EXPECT_TRUE(waitFor([&] { return QFile::exists(lock); })) << "the lock file was not made again";
        if (::testing::Test::HasFailure())
            break;
    }
}

// The running instance is stopped (SIGSTOP): a start cannot hand its file over in time, says
// so on the desktop, and hands it over once the instance runs again.
TEST(SingleInstance, AStartTheInstanceDoesNotAnswerSaysSoOnTheDesktopAndLosesNothing)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* first = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
    QProcess* second = session.start({testDataPath("speech_one_voice.wav")});
    const bool alerted = waitFor(
        [&] { return second->state() == QProcess::NotRunning || !visibleWindows(second->processId()).empty(); }, 30s);
    const bool shown = second->state() == QProcess::Running && !visibleWindows(second->processId()).empty();
    ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_TRUE(alerted && shown) << "no alert on the desktop\n" << qPrintable(session.logs());
    EXPECT_TRUE(session.outputOf(second).contains("sayloft is already running"))
        << session.outputOf(second).toStdString();

    ASSERT_TRUE(second->waitForFinished(30000)) << qPrintable(session.logs());
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kRecognitionBound))
        << qPrintable(session.logs());
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A process of another user reaches the instance's abstract socket (no file permission
// guards it) but cannot hand it a file.
TEST(SingleInstance, AnotherUsersProcessCannotHandTheInstanceWork)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a process's user needs root";
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* first = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    const QString name = session.instanceSockets().first();
    const int answered = testsupport::connectAsUser(
        65534, name, true, testsupport::encodeArguments({testDataPath("speech_one_voice.wav")}));
    EXPECT_EQ(answered, 0) << (answered < 0 ? "the child could not connect" : "the instance took the file");
    // The instance's own user is served after it, and only that file is transcribed.
    EXPECT_EQ(session.runToExit({testDataPath("speech_dialogue.wav")}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kRecognitionBound))
        << qPrintable(session.logs());
    EXPECT_EQ(session.recordingFolders().size(), 1) << session.recordingFolders().join(", ").toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Two starts at the same moment give one instance: the other hands its arguments over.
TEST(SingleInstance, TwoStartsAtTheSameMomentGiveOneInstance)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    for (int pair = 1; pair <= 8; ++pair) {
        SCOPED_TRACE(pair);
        QProcess* a = session.start({});
        QProcess* b = session.start({});
        // The one that hands over exits within seconds; the instance runs on.
        EXPECT_TRUE(
            waitFor([&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 15s))
            << "two instances run";
        testsupport::spin(500ms);
        QProcess* exited = a->state() == QProcess::NotRunning ? a : b;
        QProcess* running = exited == a ? b : a;
        EXPECT_EQ(running->state(), QProcess::Running) << qPrintable(session.logs());
        EXPECT_EQ(exited->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(exited->exitCode(), 0) << session.outputOf(exited).toStdString();
        // Killed outright: the next pair finds the dead instance's socket and lock file.
        running->kill();
        running->waitForFinished(5000);
        exited->waitForFinished(5000);
        if (::testing::Test::HasFailure())
            break;
    }
}

// A process of another user holds the instance's abstract name before the program starts.
// Eight starts at the same moment, each with a file: one instance with one tray icon, the
// other seven hand their files to it and exit, and every file is transcribed.
TEST(SingleInstance, WithItsNameTakenByAnotherUserEightStartsGiveOneInstance)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a process's user needs root";
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    testsupport::AbstractNameSquatter squatter(65534, session.instanceName());
    ASSERT_TRUE(squatter.isBound());
    constexpr int kStarts = 8;
    std::vector<QProcess*> starts;
    for (int i = 0; i < kStarts; ++i)
        starts.push_back(session.start({testDataPath("speech_one_voice.wav")}));
    const auto running = [&] {
        std::vector<QProcess*> left;
        for (QProcess* start : starts)
            if (start->state() != QProcess::NotRunning)
                left.push_back(start);
        return left;
    };
    ASSERT_TRUE(waitFor([&] { return running().size() <= 1; }, 90s)) << running().size() << " instances run\n"
                                                                     << qPrintable(session.logs());
    ASSERT_EQ(running().size(), 1u) << qPrintable(session.logs());
    QProcess* instance = running().front();
    for (QProcess* start : starts)
        if (start != instance) {
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(start->exitCode(), 0) << session.outputOf(start).toStdString();
        }
    EXPECT_TRUE(trayIcon(instance->processId()).has_value()) << "the instance shows no tray icon";
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == kStarts; }, kStarts * kRecognitionBound))
        << session.finishedRecordings().size() << " of " << kStarts << " files transcribed\n"
        << qPrintable(session.logs());
    EXPECT_EQ(instance->state(), QProcess::Running);
    EXPECT_EQ(session.outputOf(instance).count("Listening again for other instances"), 0)
        << "the socket file was fought over";
}

// The instance is stopped while it records: its recording window keeps itself above and the
// instance holds Escape. A start with a file says so in an alert that is the top window,
// shows the file's name as it is and takes Escape; after "Stop Waiting" nothing was handed
// over: the instance, running again, transcribes nothing of that file.
TEST(SingleInstance, AStartThatStopsWaitingHandsNothingOver)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* instance = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    ASSERT_TRUE(session.programHasStarted()) << qPrintable(session.logs());
    const qint64 pid = instance->processId();
    const std::optional<ProgramWindow> recordingWindow = session.recordThroughTheLink(pid);
    ASSERT_TRUE(recordingWindow) << windowList(pid).toStdString() << qPrintable(session.logs());

    // A name that would be markup: "<b>" is shown, not read.
    const QString marked = QDir(session.root()).filePath(QStringLiteral("<b>loud & clear.wav"));
    ASSERT_TRUE(QFile::copy(testDataPath("speech_one_voice.wav"), marked));
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    QProcess* start = session.start({marked});
    std::optional<ProgramWindow> alert;
    const bool alerted = waitFor(
        [&] {
            const auto windows = shownWindows(start->processId());
            if (!windows.empty())
                alert = windows.front();
            return alert.has_value() || start->state() == QProcess::NotRunning;
        },
        30s);
    const auto resume = qScopeGuard([&] { ::kill(pid_t(pid), SIGCONT); });
    ASSERT_TRUE(alerted && alert) << "no alert\n" << qPrintable(session.logs());
    EXPECT_TRUE(waitFor([&] { return textsOf(start->processId()).join('\n').contains("<b>loud & clear.wav"); }, 10s))
        << "the alert shows: " << textsOf(start->processId()).join(" | ").toStdString();
    QStringList stack;
    EXPECT_TRUE(waitFor([&] { return !(stack = stackingOrder()).isEmpty() && stack.last() == alert->id; }, 10s))
        << "bottom to top: " << stack.join(' ').toStdString() << "; alert " << alert->id.toStdString()
        << ", recording window " << recordingWindow->id.toStdString();

    QProcess::execute("xdotool", {"key", "Escape"});
    const bool tookEscape = waitFor([&] { return start->state() == QProcess::NotRunning; }, 10s);
    EXPECT_TRUE(tookEscape) << "the alert did not take Escape";
    if (!tookEscape) {
        // Stops waiting all the same, so that what was handed over is seen.
        start->terminate();
        start->waitForFinished(10000);
    } else {
        EXPECT_EQ(start->exitCode(), 1);
        EXPECT_TRUE(session.outputOf(start).contains("Stopped waiting: nothing was handed over."))
            << session.outputOf(start).toStdString();
    }
    ::kill(pid_t(pid), SIGCONT);

    // The dictation went on: Escape, which the instance holds while it records, cancels it
    // now. Then a further file: the file of the start that stopped waiting would come first.
    QProcess::execute("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return session.recordingFolders().isEmpty(); }, 20s))
        << "the dictation was not cancelled: " << session.recordingFolders().join(", ").toStdString();
    const QString further = QDir(session.root()).filePath(QStringLiteral("further.wav"));
    ASSERT_TRUE(QFile::copy(testDataPath("speech_dialogue.wav"), further));
    EXPECT_EQ(session.runToExit({further}, kStartBound), std::optional<int>(0));
    const std::optional<WavInfo> stoppedFile = readWav(marked), furtherFile = readWav(further);
    ASSERT_TRUE(stoppedFile && furtherFile);
    const auto recordingsOf = [&](const WavInfo& source) {
        int n = 0;
        for (const QString& folder : session.finishedRecordings()) {
            const std::optional<QJsonObject> meta = session.metadata(folder);
            n += meta && std::abs(meta->value("duration").toDouble() - source.seconds() * 1000.0) < 60.0;
        }
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return recordingsOf(*furtherFile) >= 1; }, 2 * kRecognitionBound))
        << qPrintable(session.logs());
    EXPECT_EQ(recordingsOf(*stoppedFile), 0) << "the file of the start that stopped waiting was transcribed";
    EXPECT_EQ(session.recordingFolders().size(), 1) << session.recordingFolders().join(", ").toStdString();
    EXPECT_EQ(instance->state(), QProcess::Running);
}
