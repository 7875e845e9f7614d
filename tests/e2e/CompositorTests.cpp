// The recording window on a desktop with a compositing manager (xcompmgr) and on one
// without: translucency where a compositor blends the corners, a mask where none does.

#include "platform/x11/Compositor.h"
#include "support/TestSupport.h"
#include "ui/kit/Windows.h"

#include <QProcess>
#include <QQmlEngine>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::waitFor;

namespace {

// The window as the program shows it: sized, rounded, on screen.
std::unique_ptr<RecordingWindow> showRecordingWindow(QQmlEngine& engine)
{
    auto window = std::make_unique<RecordingWindow>(&engine);
    window->resize(300, 80);
    window->setCornerRadius(20);
    window->show();
    EXPECT_TRUE(waitFor([&] { return window->isExposed(); }, 5s));
    return window;
}

} // namespace

TEST(Compositor, TheRecordingWindowIsMaskedOnlyWithoutACompositingManager)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    ASSERT_FALSE(QStandardPaths::findExecutable("xcompmgr").isEmpty())
        << "xcompmgr is not installed: scripts/setup installs it";
    QQmlEngine engine;
    ASSERT_FALSE(compositingManagerRunning()) << "the session runs no compositor of its own";
    {
        const auto window = showRecordingWindow(engine);
        EXPECT_TRUE(window->isShapedByMask());
        EXPECT_FALSE(window->mask().isEmpty());
        EXPECT_FALSE(window->mask().contains(QPoint(1, 1))); // a rounded corner is cut away
        EXPECT_TRUE(window->mask().contains(QPoint(150, 40)));
    }

    QProcess compositor;
    compositor.setProcessChannelMode(QProcess::ForwardedChannels);
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted(5000));
    ASSERT_TRUE(waitFor([] { return compositingManagerRunning(); }, 5s)) << "xcompmgr did not take the selection";
    {
        const auto window = showRecordingWindow(engine);
        EXPECT_FALSE(window->isShapedByMask());
        EXPECT_TRUE(window->mask().isEmpty()) << "the compositor blends the translucent corners";
    }
    compositor.terminate();
    compositor.waitForFinished(3000);
    EXPECT_TRUE(waitFor([] { return !compositingManagerRunning(); }, 5s));
}
