// Moving the application folder: a plain move, a destination that already holds one, a
// destination that cannot be made, and the copy that replaces a rename across file
// systems, whole or failed half-way.
#include "settings/AppFolders.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::TempFolder;

namespace {

// Missing parent folders are made first, so tests can name deep paths directly. A failed ASSERT
// returns from this helper but not from the calling test, which runs on without the file and is
// marked as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with non-empty text also proves
// that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application folder with a settings file and a recording.
void fillAppFolder()
{
    writeFile(appSubfolderPath("settings") + "/settings.json", "{\"vocabulary\": [\"mine\"]}");
    writeFile(appSubfolderPath("recordings/2024-01-01") + "/meta.json", "{}");
}

struct AppFolderMoveTest : ::testing::Test {
    void SetUp() override { testsupport::resetUserDefaults(); }
};

TEST_F(AppFolderMoveTest, PlainMoveCarriesEverything)
{
    // Built with true, `from` is the root under which appSubfolderPath resolves, so it has to
    // exist before fillAppFolder writes anything. `to` is a plain, empty destination.
    TempFolder from(true), to;
    fillAppFolder();
    const AppFolderMove result = moveAppFolder(to.path());
    EXPECT_EQ(result.outcome, AppFolderMove::Outcome::moved);
    // The argument names the parent: moving to /tmp/x gives /tmp/x/sayloft.
    EXPECT_EQ(result.folder, QDir(to.path()).filePath("sayloft"));
    EXPECT_EQ(appFolderPath(), result.folder);
    EXPECT_EQ(readFile(result.folder + "/settings/settings.json"), "{\"vocabulary\": [\"mine\"]}");
    EXPECT_TRUE(QFileInfo::exists(result.folder + "/recordings/2024-01-01/meta.json"));
    EXPECT_FALSE(QFileInfo::exists(QDir(from.path()).filePath("sayloft")));
}

TEST_F(AppFolderMoveTest, ADestinationThatHoldsOneIsUsedAndNothingMoves)
{
    TempFolder from(true), to;
    fillAppFolder();
    // The two settings files differ in content, so the reads at the end tell whether either was
    // overwritten by the other.
    writeFile(QDir(to.path()).filePath("sayloft/settings/settings.json"), "{\"vocabulary\": [\"theirs\"]}");
    EXPECT_TRUE(holdsAppFolder(to.path()));
    EXPECT_FALSE(holdsAppFolder(from.path() + "/elsewhere"));
    const AppFolderMove result = moveAppFolder(to.path());
    EXPECT_EQ(result.outcome, AppFolderMove::Outcome::switchedToExisting);
    EXPECT_EQ(appFolderPath(), QDir(to.path()).filePath("sayloft"));
    EXPECT_EQ(readFile(QDir(to.path()).filePath("sayloft/settings/settings.json")), "{\"vocabulary\": [\"theirs\"]}");
    EXPECT_EQ(readFile(QDir(from.path()).filePath("sayloft/settings/settings.json")), "{\"vocabulary\": [\"mine\"]}");
}

TEST_F(AppFolderMoveTest, FailuresChangeNothing)
{
    TempFolder from(true), to;
    fillAppFolder();
    // A regular file cannot be a parent folder for any user, so this failure does not depend on
    // permissions, which root would bypass.
    writeFile(to.filePath("plain-file"), "x");
    struct Case {
        QString path;
        const char* why;
    };
    const Case cases[] = {
        {to.filePath("plain-file/below"), "a parent that cannot hold a folder"},
        {QDir(from.path()).filePath("sayloft/recordings"), "into itself"},
        {QString(), "no folder"},
    };
    // The cases share one source folder. Checking it after each of them also confirms that the
    // next case starts from an intact original.
    for (const Case& c : cases) {
        const AppFolderMove result = moveAppFolder(c.path);
        EXPECT_EQ(result.outcome, AppFolderMove::Outcome::failed) << c.why;
        EXPECT_FALSE(result.message.isEmpty()) << c.why;
        EXPECT_EQ(appFolderPath(), QDir(from.path()).filePath("sayloft")) << c.why;
        EXPECT_TRUE(QFileInfo::exists(QDir(from.path()).filePath("sayloft/settings/settings.json"))) << c.why;
    }
}

TEST_F(AppFolderMoveTest, CopyThenRemoveKeepsLinksAndHiddenFiles)
{
    TempFolder tmp;
    const QString source = tmp.filePath("source"), destination = tmp.filePath("dest/sayloft");
    writeFile(source + "/a/b/c.txt", "deep");
    writeFile(source + "/.hidden", "h");
    // The target is relative to the link's own folder, so the link still resolves once the tree
    // has been copied elsewhere.
    ASSERT_TRUE(QFile::link("a/b/c.txt", source + "/link"));
    QDir().mkpath(tmp.filePath("dest"));
    // A false result means no error: the function hands back a message only on failure. Calling it
    // directly exercises the copy without needing a second file system.
    EXPECT_FALSE(copyThenRemoveFolder(source, destination));
    EXPECT_EQ(readFile(destination + "/a/b/c.txt"), "deep");
    EXPECT_EQ(readFile(destination + "/.hidden"), "h");
    EXPECT_TRUE(QFileInfo(destination + "/link").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST_F(AppFolderMoveTest, ACopyThatFailsHalfWayLeavesNoTraceAndTheOriginalWhole)
{
    TempFolder tmp;
    const QString source = tmp.filePath("source"), destination = tmp.filePath("dest/sayloft");
    for (int i = 0; i < 5; ++i)
        writeFile(source + QStringLiteral("/f%1.txt").arg(i), "data");
    QDir().mkpath(tmp.filePath("dest"));
    int copies = 0;
    // The callback takes the place of the per-file copy. f0 and f1 raise the count to 1 and 2 and
    // are really copied; at f2 it reaches 3, so the && stops before QFile::copy and false is
    // returned. That f2.txt is named in the error relies on the files being visited in name order.
    const auto error = copyThenRemoveFolder(source, destination, [&](const QString& from, const QString& to) {
        return ++copies < 3 && QFile::copy(from, to); // the third file fails (a full disk, say)
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains("f2.txt")) << error->toStdString();
    EXPECT_FALSE(QFileInfo::exists(destination));
    // Hidden entries are listed too, so a partial copy left under a dotted temporary name would
    // also be caught.
    EXPECT_TRUE(QDir(tmp.filePath("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readFile(source + QStringLiteral("/f%1.txt").arg(i)), "data");
}

TEST_F(AppFolderMoveTest, MovesAcrossFileSystems)
{
    const QString shm = QStringLiteral("/dev/shm");
    struct stat a {
    }, b{};
    TempFolder from(true);
    // The device numbers are compared only after both stat calls have succeeded. On one and the
    // same device a plain rename would do, and the test would prove nothing about copying.
    if (stat(shm.toLocal8Bit().constData(), &b) != 0 || stat(from.path().toLocal8Bit().constData(), &a) != 0
        || a.st_dev == b.st_dev || !QFileInfo(shm).isWritable())
        GTEST_SKIP() << "no second writable file system here";
    fillAppFolder();
    QTemporaryDir to(shm + QStringLiteral("/sayloft-move-XXXXXX"));
    ASSERT_TRUE(to.isValid());
    // A rename cannot cross devices, so reaching `moved` here takes the copy, and the caller sees
    // the same outcome as for a plain move.
    const AppFolderMove result = moveAppFolder(to.path());
    EXPECT_EQ(result.outcome, AppFolderMove::Outcome::moved) << result.message.toStdString();
    EXPECT_EQ(readFile(result.folder + "/settings/settings.json"), "{\"vocabulary\": [\"mine\"]}");
    EXPECT_FALSE(QFileInfo::exists(QDir(from.path()).filePath("sayloft")));
}

} // namespace
