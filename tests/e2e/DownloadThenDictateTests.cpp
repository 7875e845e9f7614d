// A fresh profile whose default mode's voice model is missing: the file handed to the
// program opens the "Download model" window, the user starts the download there, the
// model arrives slowly from a server on 127.0.0.1, and the file is then transcribed with it.

#include "FakeHttpServer.h"
#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

class DownloadThenDictate : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure() && session)
            std::fprintf(stderr, "%s\n", qPrintable(session->logs()));
    }
    FakeHttpServer makers;
    std::unique_ptr<ProgramSession> session;
};

} // namespace

TEST_F(DownloadThenDictate, TheFileThatAskedForTheMissingModelIsTranscribedOnceItArrives)
{
    QFile modelFile(testDataPath("ggml-tiny-random.bin"));
    ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
    const QByteArray model = modelFile.readAll();
    // About three seconds on the wire: the download runs while the program waits.
    makers.route("GET", "/files/ggml-small.bin", {200, {}, model, true, -1, 0, 512 * 1024, 100});

    session = std::make_unique<ProgramSession>(QVariantMap{{"modelDownloadHost", makers.baseURL() + "/files"}});
    ASSERT_TRUE(session->isValid());
    const QString modelPath = QDir(session->root()).filePath("data/sayloft/ggml-small.bin");
    ASSERT_TRUE(QFile::remove(modelPath)) << "a fresh profile has no voice model";

    QProcess* program = session->start({testDataPath("speech_one_voice.wav")});
    std::optional<ProgramWindow> window;
    ASSERT_TRUE(
        waitFor([&] { return (window = windowNamed(program->processId(), "Download model")).has_value(); }, 30s))
        << "the missing model opens the download window";
    EXPECT_TRUE(session->finishedRecordings().isEmpty()) << "nothing is transcribed without the model";

    std::optional<QPoint> arrow;
    ASSERT_TRUE(waitFor([&] { return (arrow = downloadArrowCentre(window->geometry)).has_value(); }, 10s))
        << "the download arrow is drawn";
    ASSERT_TRUE(clickAt(*arrow));

    ASSERT_TRUE(waitFor([&] { return makers.count("GET", "/files/ggml-small.bin") == 1; }, 10s))
        << "the click starts the download";
    ASSERT_TRUE(waitFor([&] { return QFileInfo(modelPath).size() == model.size(); }, 60s))
        << "the whole model is stored";

    ASSERT_TRUE(waitFor([&] { return session->finishedRecordings().size() == 1; }, kRecognitionBound))
        << "the file that asked for the model is transcribed after the download";
    const std::optional<QJsonObject> meta = session->metadata(session->finishedRecordings().first());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->value("modelKey").toString(), "small");
    EXPECT_FALSE(meta->value("rawResult").toString().isEmpty()) << "the downloaded model ran";
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(makers.count("GET", "/files/ggml-small.bin"), 1) << "the model is fetched once";
}
