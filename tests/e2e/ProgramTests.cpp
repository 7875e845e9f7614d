// The real program, started as a child process in the headless session.

#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSize>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

void expectCanonicalWav(const WavInfo& wav)
{
    EXPECT_EQ(wav.riff, "RIFF");
    EXPECT_EQ(wav.wave, "WAVE");
    EXPECT_EQ(wav.fmt, "fmt ");
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleRate, 16000);
    EXPECT_EQ(wav.bitsPerSample, 16);
    EXPECT_EQ(wav.data, "data") << "the samples start right after a 44-byte header";
    EXPECT_EQ(wav.dataBytes, wav.fileBytes - 44);
}

// Checks one finished recording folder of a transcription of `source`.
void expectRecordingOf(const ProgramSession& session, const QString& folder, const QString& source,
                       qint64 startedAtSeconds)
{
    bool numeric = false;
    const qint64 stamp = folder.toLongLong(&numeric);
    ASSERT_TRUE(numeric) << folder.toStdString();
    EXPECT_GE(stamp, startedAtSeconds - 1);
    EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch() + 1);

    const std::optional<WavInfo> input = readWav(source);
    const std::optional<WavInfo> output = readWav(QDir(session.recordingsPath()).filePath(folder + "/output.wav"));
    ASSERT_TRUE(input && output);
    expectCanonicalWav(*output);
    EXPECT_NEAR(output->seconds(), input->seconds(), 0.05);
    EXPECT_GT(output->rms(), 0.01) << "the speech itself is kept, not silence";

    const std::optional<QJsonObject> meta = session.metadata(folder);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->value("modelKey").toString(), "small");
    EXPECT_TRUE(meta->value("result").isString());
    EXPECT_TRUE(meta->value("rawResult").isString());
    EXPECT_FALSE(meta->value("rawResult").toString().isEmpty()) << "the random model always says something";
    EXPECT_NEAR(meta->value("duration").toDouble(), input->seconds() * 1000.0, 60.0);
    EXPECT_FALSE(meta->value("segments").toArray().isEmpty());
    EXPECT_EQ(meta->value("modeName").toString(), "Default");

    const QStringList files = QDir(QDir(session.recordingsPath()).filePath(folder)).entryList(QDir::Files);
    EXPECT_EQ(files, (QStringList{"meta.json", "output.wav"})) << "no temporary file is left behind";
}

// The names of the visible top-level windows of a process.
QStringList windowNames(qint64 pid)
{
    QStringList names;
    for (const ProgramWindow& w : visibleWindows(pid))
        names << w.name;
    return names;
}

class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "%s\n", qPrintable(session.logs()));
    }
    ProgramSession session;
};

} // namespace

TEST_F(ProgramTest, TranscribesAFileGivenOnTheCommandLine)
{
    ASSERT_TRUE(session.isValid());
    const QString speech = testDataPath("speech_one_voice.wav");
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    QProcess* program = session.start({speech});

    ASSERT_TRUE(waitFor([&] { return !session.finishedRecordings().isEmpty(); }, kRecognitionBound))
        << "no meta.json under " << session.recordingsPath().toStdString();
    EXPECT_EQ(program->state(), QProcess::Running) << "the program stays up after the file";
    ASSERT_EQ(session.recordingFolders().size(), 1);
    expectRecordingOf(session, session.recordingFolders().first(), speech, started);
}

TEST_F(ProgramTest, SecondStartHandsItsArgumentsToTheRunningInstance)
{
    ASSERT_TRUE(session.isValid());
    QProcess* first = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());

    struct Case {
        QStringList arguments;
        const char* what;
        QString window; // a window of the running instance that must show up
        QString alert; // the title of the alert it must show
    };
    const Case cases[] = {
        {{"sayloft://settings"}, "opens the settings window", "Settings", {}},
        {{"sayloft://mode?key=..%2F..%2F..%2Fescape"}, "a traversal key is not a listed mode", {}, {}},
        {{"sayloft://mode?key=no-such-mode"}, "an unknown mode key", {}, {}},
        {{"sayloft://mode?key=junk%00x%1B%5B31m%0Aforged%7F"}, "a key with control characters", {}, {}},
        {{"sayloft://nothing-we-know"}, "an unknown command", {}, {}},
        {{QDir(session.root()).filePath("missing.wav")}, "a file that does not exist", {}, "Could not transcribe file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int windowsBefore = int(windowNames(first->processId()).size());
        EXPECT_EQ(session.runToExit(c.arguments, kStartBound), std::optional<int>(0));
        EXPECT_EQ(first->state(), QProcess::Running);
        if (!c.window.isEmpty())
            EXPECT_TRUE(waitFor([&] { return windowNames(first->processId()).contains(c.window); }, 10s))
                << windowNames(first->processId()).join(", ").toStdString();
        if (!c.alert.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return session.logs().contains("Showing alert: " + c.alert); }, 10s));
            EXPECT_TRUE(waitFor([&] { return int(windowNames(first->processId()).size()) > windowsBefore; }, 10s))
                << "the alert window: " << windowNames(first->processId()).join(", ").toStdString();
        }
    }
    const QString activeMode = session.storedSetting("activeModeKey").toString();
    EXPECT_TRUE(activeMode.isEmpty() || activeMode == "default") << activeMode.toStdString();
    // What the links carried reached the log as printable text: no NUL, no escape sequence,
    // no line of its own.
    const QString log = session.outputOf(first);
    for (const QChar c : {QChar(0), QChar(0x1b), QChar(0x7f)})
        EXPECT_FALSE(log.contains(c)) << "control character " << int(c.unicode()) << " in the log";
    EXPECT_FALSE(log.contains("\nforged")) << log.toStdString();
    EXPECT_TRUE(log.contains("junk\\x00x\\x1b[31m\\nforged")) << log.toStdString();

    const QString speech = testDataPath("speech_one_voice.wav");
    const qint64 started = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(session.runToExit({speech}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kRecognitionBound));
    expectRecordingOf(session, session.finishedRecordings().first(), speech, started);

    // A further file gives a recording of its own.
    EXPECT_EQ(session.runToExit({speech}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 2; }, kRecognitionBound));
    EXPECT_EQ(session.recordingFolders().size(), 2);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(QDir(session.root()).filePath("escape.json")));
    EXPECT_FALSE(QFileInfo::exists(QDir(session.root()).filePath("home/escape.json")));
}

// Once the model unloads, the recording window and its QML engine go with it; the next
// file builds them again.
TEST(ProgramIdle, AfterTheModelUnloadsTheNextFileShowsTheWindowAgain)
{
    // The window closes itself at the end of each file.
    ProgramSession session({{"voiceModelActiveDelay", 1.0}, {"closeRecordingViewEnabled", true}});
    ASSERT_TRUE(session.isValid());
    const QString speech = testDataPath("speech_one_voice.wav");
    QProcess* program = session.start({speech});
    const qint64 pid = program->processId();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 started = QDateTime::currentSecsSinceEpoch();
        if (round == 2) {
            EXPECT_EQ(session.runToExit({speech}, kStartBound), std::optional<int>(0));
        }
        EXPECT_TRUE(waitFor([&] { return !shownWindows(pid).empty(); }, 30s)) << "no recording window";
        ASSERT_TRUE(waitFor([&] { return session.finishedRecordings().size() == round; }, kRecognitionBound));
        expectRecordingOf(session, session.finishedRecordings().last(), speech, started);
        ASSERT_TRUE(waitFor([&] { return shownWindows(pid).empty(); }, 10s)) << "the window stays shown";
        testsupport::spin(3s); // the model unloads 1 s after the end, and the hidden window goes with it
        EXPECT_EQ(program->state(), QProcess::Running);
    }
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s\n", qPrintable(session.logs()));
}

// A relative path means the file in the second start's own working folder, not in the
// running instance's.
TEST_F(ProgramTest, RelativePathFromASecondStartIsTheSecondStartsFile)
{
    ASSERT_TRUE(session.isValid());
    QProcess* first = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());

    const QFileInfo speech(testDataPath("speech_one_voice.wav"));
    EXPECT_EQ(session.runToExit({speech.fileName()}, 10s, speech.absolutePath()), std::optional<int>(0));
    // The same file given with its full path finishes in about ten seconds.
    EXPECT_TRUE(waitFor([&] { return session.finishedRecordings().size() == 1; }, kRecognitionBound))
        << "the forwarded relative path was resolved against the running instance's folder";
    EXPECT_EQ(first->state(), QProcess::Running);
}

// One start with several arguments handles each of them, whatever the one before did.
// A mode link with an unlisted key ends the handling of the rest of its start.
TEST_F(ProgramTest, UnlistedModeLinkDropsTheRestOfItsStart)
{
    ASSERT_TRUE(session.isValid());
    const QString speech = testDataPath("speech_one_voice.wav");
    QProcess* program = session.start({"sayloft://mode?key=no-such-mode", speech});
    ASSERT_TRUE(session.waitForInstanceSocket());
    testsupport::spin(3s);
    EXPECT_TRUE(session.recordingFolders().isEmpty()) << "the file after the unlisted mode was handled";
    EXPECT_EQ(program->state(), QProcess::Running);
}

// The record link starts a dictation from the virtual microphone and stops it again.
TEST_F(ProgramTest, RecordLinkRecordsTheMicrophoneUntilTheNextRecordLink)
{
    ASSERT_TRUE(session.isValid());
    session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());

    EXPECT_EQ(session.runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session.recordingFolders().size() == 1; }, 20s)) << "the recording did not start";
    const QString folder = session.recordingFolders().first();
    const QString speech = testDataPath("speech_one_voice.wav");
    const qint64 playStarted = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(playIntoMicrophone(speech));
    testsupport::spin(300ms);
    EXPECT_EQ(session.runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    const double recordedAtMost = double(QDateTime::currentMSecsSinceEpoch() - playStarted) / 1000.0 + 20.0;

    ASSERT_TRUE(waitFor([&] { return session.metadata(folder).has_value(); }, kRecognitionBound));
    const std::optional<WavInfo> input = readWav(speech);
    const std::optional<WavInfo> output = readWav(QDir(session.recordingsPath()).filePath(folder + "/output.wav"));
    ASSERT_TRUE(input && output);
    expectCanonicalWav(*output);
    EXPECT_GE(output->seconds(), input->seconds() - 0.3) << "the whole played speech was captured";
    EXPECT_LE(output->seconds(), recordedAtMost);
    EXPECT_GT(output->rms(), 0.01) << "the microphone delivered the speech, not silence";
    const QJsonObject meta = *session.metadata(folder);
    EXPECT_EQ(meta.value("modelKey").toString(), "small");
    EXPECT_NEAR(meta.value("duration").toDouble(), output->seconds() * 1000.0, 60.0);
    EXPECT_EQ(meta.value("recordingDevice").toString(), "virtmic");
    EXPECT_EQ(session.recordingFolders().size(), 1);
}

// With the recording window turned off, a link never starts a recording.
TEST_F(ProgramTest, RecordLinkDoesNothingWithoutTheRecordingWindow)
{
    ProgramSession hidden({{"recordingViewEnabled", false}});
    ASSERT_TRUE(hidden.isValid());
    QProcess* first = hidden.start({});
    ASSERT_TRUE(hidden.waitForInstanceSocket());
    EXPECT_EQ(hidden.runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    testsupport::spin(3s);
    EXPECT_TRUE(hidden.recordingFolders().isEmpty()) << qPrintable(hidden.logs());
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A first start (onboarding not completed, no voice model on disk) shows the onboarding
// window, made on the windows' engine only then, and its QML loads without a warning.
// With onboarding completed, only the tray icon is shown.
TEST(ProgramFirstStart, FreshProfileShowsTheOnboardingWindow)
{
    const auto hasOnboardingWindow = [](qint64 pid) {
        for (const ProgramWindow& w : visibleWindows(pid))
            if (w.geometry.width() >= 400 && w.geometry.height() >= 400) // the onboarding view is 550 wide
                return true;
        return false;
    };
    for (const bool completed : {false, true}) {
        SCOPED_TRACE(completed ? "onboarding completed" : "fresh profile");
        ProgramSession session({{"completedOnboarding", completed}});
        ASSERT_TRUE(session.isValid());
        if (!completed)
            ASSERT_TRUE(QFile::remove(QDir(session.root()).filePath("data/sayloft/ggml-small.bin")));
        QProcess* program = session.start({});
        ASSERT_TRUE(session.waitForInstanceSocket());
        if (!completed) {
            EXPECT_TRUE(waitFor([&] { return hasOnboardingWindow(program->processId()); }, 15s))
                << "no onboarding window\n"
                << session.logs().toStdString();
        } else {
            EXPECT_TRUE(waitFor([&] { return !visibleWindows(program->processId()).empty(); }, 15s)) << "no tray icon";
            // The onboarding is shown, when it is, before the program takes later starts.
            EXPECT_TRUE(session.programHasStarted());
            EXPECT_FALSE(hasOnboardingWindow(program->processId()));
        }
        EXPECT_EQ(program->state(), QProcess::Running);
        const QString logs = session.logs();
        EXPECT_FALSE(logs.contains(".qml:")) << logs.toStdString();
        EXPECT_FALSE(logs.contains("name clash")) << logs.toStdString();
    }
}
