/*
 * Tests the batch tool from its text output up to a whole run over a folder. The first cases check
 * the RTTM lines and the progress bar on their own; the last one picks the audio files from an
 * input folder, diarizes them and looks at what lands in the output folder.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize-batch/BatchDiarization.h"
#include "loftdiarize/pipeline/WavIO.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace loftdiarize;
using namespace loftdiarize::batch;

TEST(BatchTool, RttmLinesAndLetters)
{
    // The second number is a length, not an end time: 2.25 - 1.5 gives 0.750.
    EXPECT_EQ(formatRttm({{1.5f, 2.25f, "7"}}, "meeting_01"),
              "SPEAKER meeting_01 1 1.500 0.750 <NA> <NA> A <NA> <NA>\n");
    // Letters follow first appearance, not the label's value: "3" becomes A, "1" B and "2" C, and
    // the second "3" is A again. The OVERLAP segment yields no line and uses up no letter.
    const std::string text = formatRttm({{0, 1, "3"}, {1, 2, "1"}, {2, 3, "OVERLAP"}, {3, 4, "3"}, {4, 5, "2"}}, "f");
    EXPECT_EQ(text,
              "SPEAKER f 1 0.000 1.000 <NA> <NA> A <NA> <NA>\n"
              "SPEAKER f 1 1.000 1.000 <NA> <NA> B <NA> <NA>\n"
              "SPEAKER f 1 3.000 1.000 <NA> <NA> A <NA> <NA>\n"
              "SPEAKER f 1 4.000 1.000 <NA> <NA> C <NA> <NA>\n");
}

TEST(BatchTool, ProgressBarAfterTwentyOneOfFifty)
{
    ProgressBar bar(50);
    std::string line;
    // Only the last line matters: 21 of 50 steps is 42%. The trailing carriage return lets the
    // next line overwrite this one on a terminal.
    for (int i = 0; i < 21; ++i)
        line = bar.advance();
    EXPECT_EQ(line, "[=====================>                            ]42%\r");
}

TEST(BatchTool, SelectsAudioFilesAndWritesOneRttmEach)
{
    testsupport::TempFolder in, out;
    const std::string input = in.path().toStdString();
    const auto speech = readWavFile(diarizationtest::dataPath("speech_one_voice.wav").c_str());
    ASSERT_TRUE(writeWavFile((input + "/talk.wav").c_str(), speech, 16000, 1));
    // Near misses for the file filter: another letter case, a longer extension and a different
    // type.
    for (const char* name : {"x.WAV", "x.wave", "notes.txt"})
        QFile(in.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly);
    // A folder with a matching name must be passed over, so the extension alone does not decide.
    QDir(in.path()).mkdir(QStringLiteral("y.wav"));
    QFile keep(out.filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();

    const auto files = collectAudioFiles(input);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("talk.wav"), std::string::npos);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int written = diarizeDirectory(input, out.path().toStdString(),
                                         {diarizationtest::segmentationModel(), diarizationtest::embeddingModel()});
    // The text is not needed, but the call ends the capture and restores stderr.
    testing::internal::GetCapturedStderr();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Processing complete!"), std::string::npos);
    EXPECT_EQ(written, 1);
    QFile rttm(out.filePath(QStringLiteral("talk.rttm")));
    ASSERT_TRUE(rttm.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rttm.readAll().startsWith("SPEAKER talk 1 "));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("keep.txt")))); // nothing it did not write is removed
}
