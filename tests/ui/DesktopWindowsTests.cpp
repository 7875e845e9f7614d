// The application's windows as kit windows: views hosted by module and type, the
// History window's close notification, the placeholders.
#include "UiTestSupport.h"

#include "app/DesktopWindows.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "support/TestSupport.h"
#include "ui/kit/KitQml.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(DesktopWindows, HistoryWindowIsKeptAndItsClosePostsTheNotification)
{
    testsupport::resetUserDefaults();
    DesktopWindows windows;
    windows.setHistoryView(QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView"),
                                                  {{QStringLiteral("message"), QStringLiteral("History view")}}));
    QSignalSpy closed(&Notifications::hub(), &Notifications::historyWindowClosed);
    QSignalSpy opened(&windows, &DesktopWindows::historyWindowOpened);
    windows.openHistoryWindow();
    QQuickWindow* window = windows.historyWindow();
    ASSERT_TRUE(window);
    auto* view = qobject_cast<QQuickView*>(window);
    ASSERT_TRUE(view && view->rootObject());
    EXPECT_EQ(view->rootObject()->property("message").toString(), "History view");
    EXPECT_TRUE(window->isVisible());
    const QRect area = *WindowPlacement::primaryVisibleArea();
    EXPECT_LE(window->height(), area.height());
    EXPECT_EQ(opened.count(), 1);

    Logging::install(); // before the capture, which would otherwise lose its debug level to it
    testsupport::LogCapture log;
    window->close();
    uitest::settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("History window close")));

    windows.openHistoryWindow(); // the same window again
    EXPECT_EQ(windows.historyWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST(DesktopWindows, SettingsFactoryAndPlaceholders)
{
    testsupport::resetUserDefaults();
    DesktopWindows windows;
    QSignalSpy presented(&Notifications::hub(), &Notifications::settingsPresented);
    windows.openSettingsWindow(); // no view plugged in: a placeholder
    ASSERT_TRUE(windows.settingsWindow());
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.settingsWindow())->rootObject()->property("message").toString(),
              "Settings");
    EXPECT_EQ(presented.count(), 1);

    DesktopWindows other;
    int made = 0;
    other.setSettingsWindowFactory([&]() -> QQuickWindow* {
        ++made;
        return other.normalWindow(
            QStringLiteral("Settings"),
            QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView")))();
    });
    other.openSettingsWindow();
    other.openSettingsWindow();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(presented.count(), 3);

    Model model = Model::vadV1();
    windows.showDownloadWindow(model);
    ASSERT_TRUE(windows.downloadWindow());
    EXPECT_TRUE(qobject_cast<QQuickView*>(windows.downloadWindow())
                    ->rootObject()
                    ->property("message")
                    .toString()
                    .contains(model.displayName()));
    windows.setDownloadView([](const Model& m) {
        return QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView"),
                                      {{QStringLiteral("message"), QStringLiteral("Download ") + m.displayName()}});
    });
    windows.showDownloadWindow(model);
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.downloadWindow())->rootObject()->property("message").toString(),
              QStringLiteral("Download ") + model.displayName());
}

TEST(DesktopWindows, OnboardingViewTakesItsContentsSize)
{
    DesktopWindows windows;
    windows.showOnboarding();
    ASSERT_TRUE(windows.onboardingWindow());
    EXPECT_EQ(windows.onboardingWindow()->size(), QSize(550, 250)); // the placeholder's own size
}

} // namespace
