// The running program handed a WAV of 2 GB on its command line, as a user hands it over.

#include "../e2e/ProgramSession.h"

#include "audio/ProcessMemory.h"
#include "audio/SparseWav.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

constexpr long gigabyteKb = 1024 * 1024;

} // namespace

// A valid WAV of 2 GB (3.1 hours of 48 kHz stereo, a sparse file with a sentence at its
// start, middle and end), with silence removal on: the program's resident memory stays
// under 1 GB from the start to the file's meta.json, whose text and audio are of the
// three sentences; or, where the file cannot be done, its message comes first.
TEST(LongFileProgram, ATwoGigabyteWavStaysUnderOneGigabyte)
{
    ProgramSession session({{QStringLiteral("enableSilenceRemoval"), true}});
    ASSERT_TRUE(session.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SAYLOFT_SILERO_MODEL),
                            QDir(session.root()).filePath(QStringLiteral("data/sayloft/vad-v1.onnx"))));
    // The recordings in memory rather than on the shared disk: output.wav is 357 MB.
    testsupport::SmallDisk documents(800 * 1024 * 1024,
                                     QDir(session.root()).filePath(QStringLiteral("home/Documents")));
    if (!documents.mayMount())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << documents.error().toStdString();
    ASSERT_TRUE(documents.isMounted()) << documents.error().toStdString();

    const QString path = QDir(session.root()).filePath(QStringLiteral("long talk.wav"));
    const testsupport::SparseWav wav{48000, 2, qint64(1) << 31};
    ASSERT_TRUE(wav.create(path));
    const std::vector<float> speech = testsupport::readSpeech(QStringLiteral("speech_one_voice.wav"));
    ASSERT_FALSE(speech.empty());
    for (const double at : {10.0, wav.seconds() / 2, wav.seconds() - 30.0})
        ASSERT_TRUE(wav.writeAt(path, at, speech));

    QProcess* program = session.start({path});
    ASSERT_TRUE(program->waitForStarted());
    const qint64 pid = program->processId();
    long peakKb = 0;
    const bool ended = waitFor(
        [&] {
            peakKb = std::max(peakKb, testsupport::statusKb("VmRSS:", pid));
            return peakKb > gigabyteKb || !session.finishedRecordings().isEmpty()
                || session.logs().contains(QLatin1String("Showing alert: "));
        },
        std::chrono::minutes(20));
    peakKb = std::max(peakKb, testsupport::statusKb("VmHWM:", pid));
    const bool told = session.logs().contains(QLatin1String("Showing alert: "));
    if (peakKb > gigabyteKb || !ended)
        ProgramSession::stop(program); // before it takes the machine's memory
    EXPECT_LT(peakKb, gigabyteKb) << "peak " << peakKb / 1024 << " MB"
                                  << (told ? ", with a message" : ", with no message before");
    ASSERT_TRUE(ended) << "neither meta.json nor a message within the bound";
    std::printf("the program's peak: %ld MB\n", peakKb / 1024);
    if (told)
        return; // the file could not be done, and the user was told before the memory went

    const QString folder = session.finishedRecordings().first();
    const std::optional<QJsonObject> meta = session.metadata(folder);
    ASSERT_TRUE(meta);
    const double seconds = meta->value(QStringLiteral("duration")).toDouble() / 1000.0;
    const double sentence = double(speech.size()) / 16000.0;
    EXPECT_GT(seconds, 3 * sentence * 0.8) << "the three sentences";
    EXPECT_LT(seconds, 3 * (sentence + 0.5) + 1.0) << "and not the hours of silence";
    EXPECT_FALSE(meta->value(QStringLiteral("rawResult")).toString().isEmpty());
    const std::optional<WavInfo> output = readWav(QDir(session.recordingsPath()).filePath(folder + "/output.wav"));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->dataBytes, output->fileBytes - 44);
    EXPECT_NEAR(output->seconds(), seconds, 0.01);
    EXPECT_EQ(QDir(QDir(session.recordingsPath()).filePath(folder)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("meta.json"), QStringLiteral("output.wav")}));
}
