// Quit from the tray after the program's windows were open: every owner is destroyed and
// the program exits with 0. CI runs these against the program built with AddressSanitizer
// (SAYLOFT_E2E_PROGRAM), which reports any use of freed memory on the way.

#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

class ProgramQuit : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure() && session)
            std::fprintf(stderr, "%s\n", qPrintable(session->logs()));
    }

    // A profile whose default mode's voice model is not on disk: a recording opens the
    // "Download model" window.
    void startWithoutTheVoiceModel(const QVariantMap& settings = {})
    {
        session = std::make_unique<ProgramSession>(settings);
        ASSERT_TRUE(session->isValid());
        ASSERT_TRUE(QFile::remove(QDir(session->root()).filePath("data/sayloft/ggml-small.bin")));
        program = session->start({});
        ASSERT_TRUE(session->waitForInstanceSocket());
        ASSERT_TRUE(session->programHasStarted()) << qPrintable(session->logs());
        pid = program->processId();
    }

    bool shows(const QString& windowName)
    {
        return waitFor([&] { return windowNamed(pid, windowName).has_value(); }, 30s);
    }

    // Quits through the tray menu: the program ends with exit code 0, and the sanitizer
    // (when it is built in) reported nothing.
    void quitThroughTheTray()
    {
        ASSERT_TRUE(chooseTrayMenuItem(pid, QStringLiteral("Quit"))) << windowList(pid).toStdString();
        ASSERT_TRUE(waitFor([&] { return program->state() == QProcess::NotRunning; }, 60s))
            << "the program did not quit: " << windowList(pid).toStdString();
        expectACleanExit();
    }

    void expectACleanExit()
    {
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << "crashed at quit";
        EXPECT_EQ(program->exitCode(), 0);
        const QString output = session->outputOf(program);
        EXPECT_FALSE(output.contains("AddressSanitizer")) << output.toStdString();
    }

    std::unique_ptr<ProgramSession> session;
    QProcess* program = nullptr;
    qint64 pid = 0;
};

} // namespace

TEST_F(ProgramQuit, ThroughTheTrayAfterTheDownloadSettingsAndHistoryWindows)
{
    startWithoutTheVoiceModel();
    EXPECT_EQ(session->runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(shows("Download model")) << windowList(pid).toStdString();
    EXPECT_EQ(session->runToExit({"sayloft://settings"}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(shows("Settings")) << windowList(pid).toStdString();
    ASSERT_TRUE(chooseTrayMenuItem(pid, QStringLiteral("History..."))) << windowList(pid).toStdString();
    ASSERT_TRUE(shows("History")) << windowList(pid).toStdString();
    quitThroughTheTray();
}

// A first start: the onboarding window, and an alert over it (a file that is not there),
// which the user closes; the alert holds the program's other windows while it is open.
TEST_F(ProgramQuit, ThroughTheTrayAfterTheOnboardingAndAnAlert)
{
    startWithoutTheVoiceModel({{"completedOnboarding", false}});
    ASSERT_TRUE(waitFor(
        [&] {
            for (const ProgramWindow& w : visibleWindows(pid))
                if (w.geometry.width() >= 400 && w.geometry.height() >= 400) // the onboarding view
                    return true;
            return false;
        },
        30s))
        << windowList(pid).toStdString();
    EXPECT_EQ(session->runToExit({QDir(session->root()).filePath("missing.wav")}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return textsOf(pid).contains("Could not transcribe file"); }, 30s))
        << windowList(pid).toStdString();
    ASSERT_TRUE(clickElement(findElement(pid, "AXButton", [](const QString& name) { return name == "OK"; })))
        << treeOf(pid).toStdString();
    ASSERT_TRUE(waitFor([&] { return !textsOf(pid).contains("Could not transcribe file"); }, 10s));
    quitThroughTheTray();
}

// The session ends (SIGTERM) while an alert is open over the History window: the program
// quits as through the tray.
TEST_F(ProgramQuit, AtTheSessionsEndWithAnAlertOpen)
{
    startWithoutTheVoiceModel();
    ASSERT_TRUE(chooseTrayMenuItem(pid, QStringLiteral("History..."))) << windowList(pid).toStdString();
    ASSERT_TRUE(shows("History")) << windowList(pid).toStdString();
    EXPECT_EQ(session->runToExit({QDir(session->root()).filePath("missing.wav")}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return textsOf(pid).contains("Could not transcribe file"); }, 30s))
        << windowList(pid).toStdString();
    program->terminate();
    ASSERT_TRUE(waitFor([&] { return program->state() == QProcess::NotRunning; }, 60s))
        << "the program did not quit: " << windowList(pid).toStdString();
    expectACleanExit();
}

// Quit during a recording, with the file chooser of "Transcribe File..." open: the recorder
// stops and the chooser goes with the program.
TEST_F(ProgramQuit, ThroughTheTrayDuringARecordingWithTheFileChooserOpen)
{
    session = std::make_unique<ProgramSession>();
    ASSERT_TRUE(session->isValid());
    program = session->start({});
    ASSERT_TRUE(session->waitForInstanceSocket());
    ASSERT_TRUE(session->programHasStarted()) << qPrintable(session->logs());
    pid = program->processId();
    EXPECT_EQ(session->runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session->recordingFolders().size() == 1; }, 20s)) << qPrintable(session->logs());
    ASSERT_TRUE(chooseTrayMenuItem(pid, QStringLiteral("Transcribe File..."))) << windowList(pid).toStdString();
    ASSERT_TRUE(shows("Transcribe File")) << windowList(pid).toStdString();
    quitThroughTheTray();
}

// Quit while a file is being transcribed, its recording window shown: the dictation, the
// recognizer and the recording window go while they work.
TEST_F(ProgramQuit, ThroughTheTrayDuringATranscription)
{
    session = std::make_unique<ProgramSession>();
    ASSERT_TRUE(session->isValid());
    program = session->start({testsupport::testDataPath("speech_dialogue.wav")});
    ASSERT_TRUE(session->waitForInstanceSocket());
    pid = program->processId();
    // The file's recording folder comes as its transcription begins.
    ASSERT_TRUE(waitFor([&] { return session->recordingFolders().size() == 1; }, kStartBound))
        << qPrintable(session->logs());
    quitThroughTheTray();
    EXPECT_TRUE(session->finishedRecordings().isEmpty()) << "the transcription was done before the quit";
}
