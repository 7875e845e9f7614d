// The dictations that wait for a missing voice model: a recording waits only while the
// download window it opened stays open; every file handed over waits, in order, and
// those that cannot be transcribed are named in one alert.

#include "FakeHttpServer.h"
#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

class DownloadWait : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure() && session)
            std::fprintf(stderr, "%s\n", qPrintable(session->logs()));
    }

    // A profile without the default mode's voice model, which the fake server sends.
    // chunkDelayMs 100 sends the model in about three seconds; status 404 refuses it.
    void startProfileWithoutTheModel(int chunkDelayMs = 100, int status = 200)
    {
        QFile modelFile(testDataPath("ggml-tiny-random.bin"));
        ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
        model = modelFile.readAll();
        makers.route(
            "GET", "/files/ggml-small.bin",
            {status, {}, status == 200 ? model : QByteArray("no such file"), true, -1, 0, 512 * 1024, chunkDelayMs});
        session = std::make_unique<ProgramSession>(QVariantMap{{"modelDownloadHost", makers.baseURL() + "/files"}});
        ASSERT_TRUE(session->isValid());
        modelPath = QDir(session->root()).filePath("data/sayloft/ggml-small.bin");
        ASSERT_TRUE(QFile::remove(modelPath));
        // Two files with names of their own.
        fileA = QDir(session->root()).filePath("a.wav");
        fileB = QDir(session->root()).filePath("b.wav");
        ASSERT_TRUE(QFile::copy(testDataPath("speech_one_voice.wav"), fileA));
        ASSERT_TRUE(QFile::copy(testDataPath("speech_dialogue.wav"), fileB));
    }

    std::optional<ProgramWindow> waitForDownloadWindow(qint64 pid)
    {
        std::optional<ProgramWindow> window;
        EXPECT_TRUE(waitFor([&] { return (window = windowNamed(pid, "Download model")).has_value(); }, 30s))
            << "the missing model opens the download window: " << windowList(pid).toStdString();
        return window;
    }

    bool startDownload(const ProgramWindow& window)
    {
        std::optional<QPoint> arrow;
        if (!waitFor([&] { return (arrow = downloadArrowCentre(window.geometry)).has_value(); }, 10s))
            return false;
        return clickAt(*arrow) && waitFor([&] { return makers.count("GET", "/files/ggml-small.bin") == 1; }, 10s);
    }

    FakeHttpServer makers;
    std::unique_ptr<ProgramSession> session;
    QByteArray model;
    QString modelPath, fileA, fileB;
};

} // namespace

// The record link opens the download window; the user starts the download and closes
// the window: once the model arrived, no recording starts by itself.
TEST_F(DownloadWait, ClosingTheDownloadWindowDropsTheWaitingRecording)
{
    startProfileWithoutTheModel(400); // about ten seconds: the window is closed meanwhile
    QProcess* program = session->start({});
    ASSERT_TRUE(session->waitForInstanceSocket());
    const qint64 pid = program->processId();
    EXPECT_EQ(session->runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    const std::optional<ProgramWindow> window = waitForDownloadWindow(pid);
    ASSERT_TRUE(window);
    ASSERT_TRUE(startDownload(*window));
    ASSERT_TRUE(closeByUser(pid, window->id)) << windowList(pid).toStdString();

    ASSERT_TRUE(waitFor([&] { return QFileInfo(modelPath).size() == model.size(); }, 60s))
        << "the download goes on without its window";
    testsupport::spin(3s);
    EXPECT_TRUE(session->recordingFolders().isEmpty()) << "a recording started without the user";
    EXPECT_FALSE(session->logs().contains("Starting recording")) << qPrintable(session->logs());

    // The user's next record link records.
    EXPECT_EQ(session->runToExit({"sayloft://record"}, kStartBound), std::optional<int>(0));
    EXPECT_TRUE(waitFor([&] { return session->recordingFolders().size() == 1; }, 20s));
    EXPECT_EQ(program->state(), QProcess::Running);
}

// Two files handed over one after the other while the model is missing: both wait, and
// both are transcribed, in order, once it arrived.
TEST_F(DownloadWait, EveryFileHandedOverIsTranscribedInOrderAfterTheDownload)
{
    startProfileWithoutTheModel();
    QProcess* program = session->start({fileA});
    const qint64 pid = program->processId();
    const std::optional<ProgramWindow> window = waitForDownloadWindow(pid);
    ASSERT_TRUE(window);
    EXPECT_EQ(session->runToExit({fileB}, kStartBound), std::optional<int>(0));
    const std::optional<ProgramWindow> current = waitForDownloadWindow(pid);
    ASSERT_TRUE(current);
    ASSERT_TRUE(startDownload(*current));

    ASSERT_TRUE(waitFor([&] { return session->finishedRecordings().size() == 2; }, kRecognitionBound))
        << "recordings: " << session->finishedRecordings().join(", ").toStdString();
    const std::optional<WavInfo> a = readWav(fileA), b = readWav(fileB);
    ASSERT_TRUE(a && b);
    const QStringList folders = session->finishedRecordings(); // oldest first
    EXPECT_NEAR(session->metadata(folders.at(0))->value("duration").toDouble(), a->seconds() * 1000.0, 60.0)
        << "a.wav first";
    EXPECT_NEAR(session->metadata(folders.at(1))->value("duration").toDouble(), b->seconds() * 1000.0, 60.0)
        << "then b.wav";
    EXPECT_EQ(program->state(), QProcess::Running);
}

// The download fails: the waiting files are not transcribed, and one alert names them
// all. (Closing the window instead is shown by the app tests.)
TEST_F(DownloadWait, AFailedDownloadNamesTheFilesThatWereNotTranscribed)
{
    startProfileWithoutTheModel(100, 404);
    QProcess* program = session->start({fileA});
    const qint64 pid = program->processId();
    ASSERT_TRUE(waitForDownloadWindow(pid));
    EXPECT_EQ(session->runToExit({fileB}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return session->logs().contains("the file waits in the queue"); }, 30s))
        << "the second file never reached the instance\n"
        << qPrintable(session->logs());
    const std::optional<ProgramWindow> window = waitForDownloadWindow(pid);
    ASSERT_TRUE(window);
    ASSERT_TRUE(startDownload(*window));

    QString alertText;
    EXPECT_TRUE(waitFor(
        [&] {
            for (const QString& text : textsOf(pid))
                if (text.contains("a.wav") && text.contains("b.wav"))
                    alertText = text;
            return !alertText.isEmpty();
        },
        15s))
        << "the program shows: " << textsOf(pid).join(" | ").toStdString();
    EXPECT_LT(alertText.indexOf("a.wav"), alertText.indexOf("b.wav")) << alertText.toStdString();
    EXPECT_TRUE(textsOf(pid).contains("2 files were not transcribed"));
    testsupport::spin(1s);
    EXPECT_EQ(session->logs().count("Showing alert: "), 1) << "one alert for all the files";
    EXPECT_TRUE(session->recordingFolders().isEmpty());
    EXPECT_EQ(program->state(), QProcess::Running);
}
