/*
 * Checks clipboard observation, recent-text windows, save and restore, and refused writes against
 * a fake clipboard that the fixture installs as the process-wide one. Each fixture test builds its
 * manager after that install, so the text put there during setup counts as older than the manager.
 * A last test leaves the fake out and drives Qt's own clipboard on the offscreen platform.
 */
#include "core/Logging.h"
#include "context/ClipboardManager.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

class ClipboardManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clipboard.copyTextExternally("copied before launch");
        Clipboard::install(&clipboard);
    }
    // Uninstalls the fake while it still exists: the fixture's members are destroyed only after
    // this.
    void TearDown() override { Clipboard::install(nullptr); }
    FakeClipboard clipboard;
};

TEST_F(ClipboardManagerTest, TextFromBeforeLaunchIsNotRecent)
{
    ClipboardManager manager;
    QStringList seen;
    manager.startObserving([&](const QString& t) { seen << t; });
    EXPECT_EQ(manager.recentText(3), "");
    // Starting to observe does not replay the text already there.
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(ClipboardManagerTest, ExternalCopiesAreRecentOwnWritesAreNot)
{
    ClipboardManager manager;
    QStringList seen;
    manager.startObserving([&](const QString& t) { seen << t; });

    clipboard.copyTextExternally("from the browser");
    EXPECT_EQ(seen, QStringList{"from the browser"}); // at once, not at the next poll
    EXPECT_EQ(manager.recentText(3), "from the browser");
    // A window of zero seconds holds nothing, not even a copy made just now.
    EXPECT_EQ(manager.recentText(0), "");

    // Copying the same text again is a new copy.
    clipboard.copyTextExternally("from the browser");
    EXPECT_EQ(seen.size(), 2);

    // That the program's own writes are no copies is the real clipboard's to tell (the X11
    // tests: OwnWritesAreNoCopiesOfTheUser).

    // An image is a change; its text is empty.
    clipboard.copyExternally({{{"image/png", QByteArray("\x89PNG", 4)}}});
    EXPECT_EQ(seen.last(), "");
    // The image also displaces the earlier text, which would otherwise still lie within the three
    // seconds.
    EXPECT_EQ(manager.recentText(3), "");
}

TEST_F(ClipboardManagerTest, RecentWindowEnds)
{
    ClipboardManager manager;
    clipboard.copyTextExternally("short-lived");
    EXPECT_EQ(manager.recentText(1), "short-lived");
    // 50 ms past the one-second window, yet well inside the three-second one asked for last.
    testsupport::spin(std::chrono::milliseconds(1050));
    EXPECT_EQ(manager.recentText(1), "");
    EXPECT_EQ(manager.recentText(3), "short-lived");
}

TEST_F(ClipboardManagerTest, StopObservingKeepsChangeNotices)
{
    ClipboardManager manager;
    int calls = 0;
    manager.startObserving([&](const QString&) { ++calls; });
    manager.stopObserving();
    clipboard.copyTextExternally("after stop");
    // The handler given at the start still hears of a copy made after the stop.
    EXPECT_EQ(calls, 1);
}

TEST_F(ClipboardManagerTest, SaveAndRestoreKeepEveryFormat)
{
    // Neither format is plain text, so a save that kept only text would lose both.
    const ClipboardSnapshot image{{{"image/png", QByteArray("\x89PNG\r\n\x1a\n", 8)}, {"text/html", "<img>"}}};
    clipboard.copyExternally(image);
    const ClipboardSnapshot saved = saveClipboard();
    copyToClipboard("result");
    restoreClipboard(saved);
    EXPECT_EQ(clipboard.content.formats, image.formats);
}

TEST_F(ClipboardManagerTest, RefusedWriteIsLoggedAndToldToTheCaller)
{
    testsupport::LogCapture log(QtInfoMsg);
    clipboard.refuseWrites = true;
    EXPECT_FALSE(copyToClipboard("x"));
    EXPECT_FALSE(restoreClipboard({{{"text/plain", "y"}}}));
    // Taken before the clipboard is read, so the count covers just the two refused writes.
    const QStringList lines = log.lines;
    EXPECT_EQ(readClipboardText(), "copied before launch");
    EXPECT_EQ(lines, QStringList(2, "Failed to write objects to the clipboard"));
    clipboard.refuseWrites = false;
    EXPECT_TRUE(copyToClipboard("x"));
    EXPECT_TRUE(restoreClipboard({{{"text/plain", "y"}}}));
}

// Off X (the offscreen platform) there is no server to ask: Qt's clipboard takes every
// write, as it always did.
TEST(QtClipboardTest, OffXEveryWriteIsTaken)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    QtClipboard clipboard;
    EXPECT_TRUE(clipboard.setText("offscreen"));
    EXPECT_EQ(clipboard.text(), "offscreen");
    const ClipboardSnapshot saved = clipboard.save();
    // An empty snapshot is accepted too; restoring the saved one afterwards brings the text back.
    EXPECT_TRUE(clipboard.restore({}));
    EXPECT_TRUE(clipboard.restore(saved));
    EXPECT_EQ(clipboard.text(), "offscreen");
}

} // namespace
