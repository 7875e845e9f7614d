// One instance of the program per user, whatever happens to its socket and however
// close together two starts come.

#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

// A temporary-file cleaner removed the socket under the running instance: a later start
// cannot reach it, says so and exits; it never becomes a second instance.
TEST(SingleInstance, AStartThatCannotReachTheRunningInstanceSaysSoAndExits)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* first = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    for (const QString& socket : session.instanceSockets())
        ASSERT_TRUE(QFile::remove(socket)) << socket.toStdString();

    QProcess* second = session.start({testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(second->waitForFinished(20000)) << "the second start runs on as an instance of its own\n"
                                                << qPrintable(session.logs());
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second->exitCode(), 0) << "a start that handed nothing over does not report success";
    EXPECT_TRUE(session.outputOf(second).contains("sayloft is already running"))
        << session.outputOf(second).toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(session.recordingFolders().isEmpty());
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
