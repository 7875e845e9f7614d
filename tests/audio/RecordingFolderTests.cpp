#include "audio/RecordingFolder.h"
#include "audio/WavFile.h"
#include "settings/UserDefaults.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::LogCapture;

namespace {

// The warning and failure lines about output.wav: what reaches the system log.
QStringList wavLines(const LogCapture& log)
{
    QStringList lines;
    for (const QString& line : log.lines)
        if (line.contains(QLatin1String("output.wav")))
            lines << line;
    return lines;
}

// A recording folder on a small real file system, grown by 500 ms appends as the capture
// does.
class FullDiskAppends : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.mayMount())
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.error().toStdString();
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::appFolderDirectory), disk.path());
        const std::optional<QString> created = RecordingFolder::createRecordingFolder();
        ASSERT_TRUE(created);
        folderPath = *created;
        folder.setPath(folderPath);
    }
    // Appends the next half second and waits until it is on disk (or failed).
    void appendHalfSecond()
    {
        const std::vector<float> half(8000, 0.25f);
        store.append(half.data(), half.size());
        folder.appendWavFile(store.read(), std::nullopt);
        folder.waitForWrites();
    }
    qint64 samplesOnDisk() const
    {
        const std::optional<WavInfo> info = WavFile::info(QDir(folderPath).filePath(QStringLiteral("output.wav")));
        return info ? qint64(info->frames) : -1;
    }

    testsupport::SmallDisk disk{512 * 1024};
    RecordingFolder folder;
    QString folderPath;
    SampleStore store;
};

} // namespace

// On a full disk the appends fail every 500 ms; the log gets the failure once, with its
// cause, and once more when it ends: when a write works again, or when the recording ends
// while it still fails.
TEST_F(FullDiskAppends, ARepeatedFailureIsLoggedOnceAndWhenItEnds)
{
    LogCapture log(QtWarningMsg);
    for (int i = 0; i < 4; ++i)
        appendHalfSecond();
    ASSERT_EQ(samplesOnDisk(), 32000);
    EXPECT_TRUE(wavLines(log).isEmpty()) << wavLines(log).join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 10; ++i)
        appendHalfSecond();
    QStringList lines = wavLines(log);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("No space left on device"))) << lines[0].toStdString();

    // Space again: the next append catches up, and the end of the failure is told.
    disk.freeSpace();
    appendHalfSecond();
    EXPECT_EQ(samplesOnDisk(), 15 * 8000) << "the append after the failure catches up";
    lines = wavLines(log);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[1].contains(QLatin1String("10 failed"))) << lines[1].toStdString();

    // A second failure is a new one: told again, and ended by the end of the recording.
    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 3; ++i)
        appendHalfSecond();
    folder.setPath(std::nullopt);
    lines = wavLines(log);
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[2].contains(QLatin1String("No space left on device"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QLatin1String("3 failed"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(QLatin1String("No space left on device"))) << lines[3].toStdString();
}
