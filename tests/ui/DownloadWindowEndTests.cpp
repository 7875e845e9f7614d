// The "Download model" window ends the wait for its model however it goes: closed by the
// user or destroyed without a close; a window replaced by the next one ends nothing.
#include "UiTestSupport.h"

#include "app/DesktopWindows.h"
#include "models/Model.h"
#include "support/TestSupport.h"

#include <QWindow>
#include <gtest/gtest.h>

using namespace sayloft::app;

TEST(DownloadWindowEnd, ClosingOrDestroyingTheWindowEndsTheWaitAndReplacingItDoesNot)
{
    struct Case {
        const char* name;
        std::function<void(QQuickWindow*)> end;
    };
    const Case cases[] = {
        {"closed", [](QQuickWindow* window) { window->close(); }},
        {"destroyed", [](QQuickWindow* window) { delete window; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetUserDefaults();
        DesktopWindows windows;
        int ended = 0;
        windows.setDownloadWindowClosedHandler([&] { ++ended; });
        windows.showDownloadWindow(Model::vadV1());
        QPointer<QQuickWindow> first = windows.downloadWindow();
        ASSERT_TRUE(first);
        windows.showDownloadWindow(Model::vadV1()); // a new wait, a new window
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(ended, 0) << "the replaced window ended the new wait";
        c.end(windows.downloadWindow());
        EXPECT_TRUE(testsupport::waitFor([&] { return ended == 1; }));
        EXPECT_EQ(ended, 1);
    }
}
