// The autostart entry in $XDG_CONFIG_HOME/autostart, in a private configuration folder.
#include "platform/autostart/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, so checks for expected content fail on a missing
// entry.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class XdgAutostartTest : public ::testing::Test {
protected:
    // Points the configuration folder at a new temporary one before a test makes its login item,
    // so the user's own autostart entries are not touched.
    void SetUp() override
    {
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfigHome); }

    QString entry() const { return QDir(config.path()).filePath("autostart/sayloft.desktop"); }

    QTemporaryDir config;
    QByteArray savedConfigHome;
};

} // namespace

TEST_F(XdgAutostartTest, RegisterAndUnregisterTheEntryInConfigHome)
{
    XdgAutostartLoginItem item({}, "/opt/say loft/bin/sayloft");
    EXPECT_EQ(item.entryPath(), entry());
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    EXPECT_EQ(item.unregisterItem(), std::nullopt); // nothing to remove is no failure

    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    const QString text = readAll(entry());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The line breaks on both sides make this match a whole line, not a part of a longer one.
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/say loft/bin/sayloft\"\n"));

    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

TEST_F(XdgAutostartTest, HiddenEntryCountsAsOffAndRegisteringReplacesIt)
{
    // The temporary folder starts empty, so autostart must be made before a file can be put in it.
    QDir().mkpath(QFileInfo(entry()).absolutePath());
    {
        // The file is closed at the end of this block, which writes its content out before the
        // status is read.
        QFile f(entry());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The spaces around the equals sign are part of the test: the key must be recognised with
        // them.
        f.write("[Desktop Entry]\nType=Application\nExec=sayloft\nHidden = true\n");
    }
    XdgAutostartLoginItem item({}, "/usr/bin/sayloft");
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemService::Status::enabled);
    // Registering writes the entry anew, so the key is gone and not merely set to false.
    EXPECT_FALSE(readAll(entry()).contains("Hidden"));
}

TEST_F(XdgAutostartTest, RegisterFailsWhenTheFolderCannotBeMade)
{
    QFile blocker(QDir(config.path()).filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    XdgAutostartLoginItem item({}, "/usr/bin/sayloft");
    EXPECT_NE(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemService::Status::notRegistered);
}

TEST(XdgAutostartExec, PathsAreQuotedAndEscaped)
{
    // Two escapings add up. Quoting puts a backslash before ", `, $ and \, then the entry's string
    // rule doubles each backslash. So $ becomes \\$, and one backslash becomes two and then four.
    // A percent sign is doubled because a single one starts a field code in Exec.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/usr/bin/sayloft", R"("/usr/bin/sayloft")"},
        {"/opt/a b/sayloft", R"("/opt/a b/sayloft")"},
        {"/opt/$HOME/`x`/\"q\"", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"")"},
        {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
        {"/opt/100%/sayloft", R"("/opt/100%%/sayloft")"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execValue(path), expected) << path.toStdString();
}
