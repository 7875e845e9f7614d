// The info lines of the running program about its speech engines: the diarization engine
// started from its three model files, and a silence removal without its detector.

#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// The catalogue's voice-activity, segmentation and embedding models in the models folder:
// the real voice-activity model and the test build's stand-ins.
bool installDiarizationModels(const ProgramSession& session)
{
    const QDir models(QDir(session.root()).filePath(QStringLiteral("data/sayloft")));
    return QFile::copy(QStringLiteral(SAYLOFT_SILERO_MODEL), models.filePath(QStringLiteral("vad-v1.onnx")))
        && QFile::copy(testDataPath("seg_standin.onnx"), models.filePath(QStringLiteral("seg-v1.onnx")))
        && QFile::copy(testDataPath("emb_standin.onnx"), models.filePath(QStringLiteral("emb-v1.onnx")));
}

} // namespace

TEST(EngineInfoLines, TheDiarizationEngineStartsWhenItsModelsArePresent)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    ASSERT_TRUE(installDiarizationModels(session));
    QProcess* program = session.start({});
    EXPECT_TRUE(waitFor([&] { return session.outputOf(program).contains("Initialized Loftdiarize"); }, 30s))
        << qPrintable(session.logs());
    EXPECT_FALSE(session.outputOf(program).contains("Error initializing Loftdiarize")) << qPrintable(session.logs());
}

// Silence removal on, and no voice-activity model: the recording is transcribed whole, and
// the program says why. Without the models no diarization engine starts either.
TEST(EngineInfoLines, ASilenceRemovalWithoutItsDetectorIsSkippedAndSaysSo)
{
    ProgramSession session({{QStringLiteral("enableSilenceRemoval"), true}});
    ASSERT_TRUE(session.isValid());
    const QString speech = testDataPath("speech_one_voice.wav");
    QProcess* program = session.start({speech});
    ASSERT_TRUE(waitFor([&] { return !session.finishedRecordings().isEmpty(); }, kRecognitionBound))
        << qPrintable(session.logs());
    const QString output = session.outputOf(program);
    EXPECT_TRUE(output.contains("VAD not initialized, skipping.")) << qPrintable(output);
    EXPECT_FALSE(output.contains("Initialized Loftdiarize")) << qPrintable(output);
    const std::optional<WavInfo> input = readWav(speech);
    const std::optional<WavInfo> kept
        = readWav(QDir(session.recordingsPath()).filePath(session.finishedRecordings().first() + "/output.wav"));
    ASSERT_TRUE(input && kept);
    EXPECT_NEAR(kept->seconds(), input->seconds(), 0.05) << "nothing was trimmed";
}
