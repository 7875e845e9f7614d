// One instance of the program per user, whatever happens to its socket and however
// close together two starts come.

#include "ProgramSession.h"

#include "support/OtherUserPeer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

constexpr auto kTranscriptionTimeout = 90s;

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

        EXPECT_EQ(session.runToExit({testDataPath("speech_one_voice.wav")}, 20s), std::optional<int>(0))
            << qPrintable(session.logs());
        EXPECT_EQ(session.runToExit({}, 20s), std::optional<int>(0)) << "a second instance runs";
        EXPECT_EQ(first->state(), QProcess::Running);
        ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kTranscriptionTimeout))
            << qPrintable(session.logs());
        EXPECT_TRUE(session.waitForInstanceSocket()) << "the socket was not made again";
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
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kTranscriptionTimeout))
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
    EXPECT_EQ(session.runToExit({testDataPath("speech_dialogue.wav")}, 20s), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kTranscriptionTimeout))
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
