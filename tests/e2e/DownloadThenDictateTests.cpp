// A fresh profile whose default mode's voice model is missing: the file handed to the
// program opens the "Download model" window, the user starts the download there, the
// model arrives slowly from a server on 127.0.0.1, and the file is then transcribed with it.

#include "FakeHttpServer.h"
#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// The visible window of `pid` with this exact name.
std::optional<ProgramWindow> windowNamed(qint64 pid, const QString& name)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.name == name)
            return w;
    return std::nullopt;
}

// The centre of the accent-blue pixels inside `area` of the screen: the download arrow.
std::optional<QPoint> blueCentre(const QRect& area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    qint64 sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 160) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    if (count < 50)
        return std::nullopt;
    return area.topLeft() + QPoint(int(sumX / count), int(sumY / count));
}

bool click(const QPoint& at)
{
    const QString x = QString::number(at.x()), y = QString::number(at.y());
    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", "--sync", x, y, "click", "1"});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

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
    ASSERT_TRUE(waitFor([&] { return (arrow = blueCentre(window->geometry)).has_value(); }, 10s))
        << "the download arrow is drawn";
    ASSERT_TRUE(click(*arrow));

    ASSERT_TRUE(waitFor([&] { return makers.count("GET", "/files/ggml-small.bin") == 1; }, 10s))
        << "the click starts the download";
    ASSERT_TRUE(waitFor([&] { return QFileInfo(modelPath).size() == model.size(); }, 60s))
        << "the whole model is stored";

    ASSERT_TRUE(waitFor([&] { return session->finishedRecordings().size() == 1; }, 90s))
        << "the file that asked for the model is transcribed after the download";
    const std::optional<QJsonObject> meta = session->metadata(session->finishedRecordings().first());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->value("modelKey").toString(), "small");
    EXPECT_FALSE(meta->value("rawResult").toString().isEmpty()) << "the downloaded model ran";
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_EQ(makers.count("GET", "/files/ggml-small.bin"), 1) << "the model is fetched once";
}
