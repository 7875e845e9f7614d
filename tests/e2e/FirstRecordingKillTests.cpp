// The first recording of a run, killed 1 s after its key press: its output.wav is on disk
// within half a second of the key press, and what was recorded until about half a second
// before the kill is kept, as for every later recording.

#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

TEST(FirstRecording, AKillOneSecondAfterTheFirstKeyPressKeepsItsAudio)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket()) << qPrintable(session.logs());
    // A second start is answered only from the event loop, which runs once the shortcuts
    // are grabbed.
    ASSERT_EQ(session.runToExit({}, std::chrono::seconds(30)), 0) << qPrintable(session.logs());

    ASSERT_TRUE(pressShortcut());
    QElapsedTimer sincePress;
    sincePress.start();
    qint64 folderAfterMs = -1, firstAppendAfterMs = -1;
    // The kill comes 1 s after the key press: that moment is the case.
    waitFor(
        [&] {
            const QStringList folders = session.recordingFolders();
            if (folderAfterMs < 0 && !folders.isEmpty())
                folderAfterMs = sincePress.elapsed();
            if (firstAppendAfterMs < 0 && !folders.isEmpty()
                && QFileInfo(QDir(session.recordingsPath()).filePath(folders.first() + "/output.wav")).size() > 44)
                firstAppendAfterMs = sincePress.elapsed();
            return sincePress.elapsed() >= 1000;
        },
        std::chrono::seconds(5));
    program->kill(); // SIGKILL: nothing is finished
    const qint64 killedAtMs = sincePress.elapsed();
    ASSERT_TRUE(program->waitForFinished(10000));

    const QStringList folders = session.recordingFolders();
    ASSERT_EQ(folders.size(), 1) << "the key press made no recording\n" << qPrintable(session.logs());
    const std::optional<WavInfo> wav
        = readWav(QDir(session.recordingsPath()).filePath(folders.first() + "/output.wav"));
    const double kept = wav ? wav->seconds() : 0.0;
    std::printf("first recording killed %lld ms after the key press: folder after %lld ms, first append after "
                "%lld ms, %.2f s kept\n",
                static_cast<long long>(killedAtMs), static_cast<long long>(folderAfterMs),
                static_cast<long long>(firstAppendAfterMs), kept);
    ASSERT_TRUE(wav) << "no output.wav on disk\n" << qPrintable(session.logs());
    EXPECT_GE(firstAppendAfterMs, 0) << "nothing was appended before the kill";
    EXPECT_LE(firstAppendAfterMs, 500) << "the first append came " << firstAppendAfterMs << " ms after the key press";
    EXPECT_GE(kept, 0.4) << "the kill lost " << (killedAtMs / 1000.0 - kept) << " s\n" << qPrintable(session.logs());
}
