/*
 * Checks where the application folder lies and what moving it does, then the JSON writer and the
 * check on file names. The folder tests share the stored appFolderDirectory setting:
 * TempFolder(true) points it at a temporary folder, appSubfolderPath creates what is asked for
 * below it, and moveAppFolder changes it only when the move goes through. The JSON and file name
 * tests need no settings and so use no fixture.
 */
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using testsupport::TempFolder;

class FileUtilitiesTest : public ::testing::Test {
protected:
    // The location setting outlives a test, so it is cleared first; otherwise one test's folder
    // would decide the paths of the next.
    void SetUp() override { testsupport::resetUserDefaults(); }
};

TEST_F(FileUtilitiesTest, SubfolderCreatesApplicationFolderUnderLocation)
{
    TempFolder tmp(true);
    const QString recordings = appSubfolderPath("recordings");
    EXPECT_EQ(recordings, QDir(tmp.path()).filePath("sayloft/recordings"));
    EXPECT_TRUE(QFileInfo(recordings).isDir());
}

TEST_F(FileUtilitiesTest, NonStringLocationCountsAsAbsent)
{
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, 42);
    EXPECT_TRUE(appFolderPath().endsWith("/sayloft"));
    EXPECT_FALSE(appFolderPath().startsWith("42"));
}

TEST_F(FileUtilitiesTest, MoveIntoFolderWithExistingApplicationFolderAdoptsIt)
{
    TempFolder from(true), to;
    // Asking for the path also creates the folder, which gives the source something to move.
    appSubfolderPath("modes");
    QDir(to.path()).mkpath("sayloft");
    moveAppFolder(to.path());
    EXPECT_EQ(appFolderPath(), QDir(to.path()).filePath("sayloft"));
    EXPECT_TRUE(QFileInfo(QDir(from.path()).filePath("sayloft/modes")).isDir()); // left where it was
}

TEST_F(FileUtilitiesTest, MoveWithoutDataFailsAndKeepsSetting)
{
    TempFolder from(true), to;
    // Nothing has created a sayloft folder under the old location, so there is nothing to move.
    moveAppFolder(to.path());
    EXPECT_EQ(UserDefaults::current().stringValue(SettingsKey::appFolderDirectory), from.path());
}

TEST_F(FileUtilitiesTest, MoveCarriesTheData)
{
    TempFolder from(true), to;
    appSubfolderPath("modes");
    moveAppFolder(to.path());
    EXPECT_TRUE(QFileInfo(QDir(to.path()).filePath("sayloft/modes")).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir(from.path()).filePath("sayloft")));
}

TEST(PrettyJSON, SortedIndentedEscapedSlashes)
{
    nlohmann::json v
        = {{"b", 1}, {"a", {{"z", "x/y"}, {"c", nlohmann::json::array({1.5, true})}}}, {"e", nlohmann::json::object()}};
    // The keys go in as b, a, e and come out sorted; an empty object stays on one line.
    EXPECT_EQ(encodePrettyJSON(v),
              "{\n"
              "  \"a\" : {\n"
              "    \"c\" : [\n"
              "      1.5,\n"
              "      true\n"
              "    ],\n"
              "    \"z\" : \"x\\/y\"\n"
              "  },\n"
              "  \"b\" : 1,\n"
              "  \"e\" : {}\n"
              "}");
}

TEST(AtomicWrite, ReplacesWholeFileAndReportsFailure)
{
    TempFolder tmp;
    const QString path = tmp.filePath("x.json");
    // The result holds a value only on failure, so false means the file was written.
    ASSERT_FALSE(writeJSON({{"k", "old"}}, path));
    ASSERT_FALSE(writeJSON({{"k", "new"}}, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\n  \"k\" : \"new\"\n}"));
    EXPECT_TRUE(writeJSON({{"k", 1}}, tmp.filePath("missing/dir/x.json")).has_value());
    // Hidden files are counted too, so a temporary file with a leading dot would show up here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST(SafeFileNames, Table)
{
    struct Case {
        const char* name;
        bool safe;
    };
    for (auto c : {Case{"default", true}, Case{"my mode", true}, Case{"café", true}, Case{"../x", false},
                   Case{"a/b", false}, Case{"a\\b", false}, Case{".hidden", false}, Case{"", false},
                   Case{"a..b", false}, Case{"tab\there", false}}) {
        EXPECT_EQ(isSafeFileNameComponent(QString::fromUtf8(c.name)), c.safe) << c.name;
    }
    // A NUL would end the table's C strings early, so this name is built from a QChar.
    EXPECT_FALSE(isSafeFileNameComponent(QString(QChar(0)) + "x"));
}
