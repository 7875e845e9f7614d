// The application's windows as kit windows: views hosted by module and type, the
// History window's close notification, the placeholders.
#include "ProgramManagers.h"
#include "UiTestSupport.h"

#include "app/ConfigurationViews.h"
#include "app/DesktopWindows.h"
#include "app/RecordingWindowBinding.h"
#include "context/AxManager.h"
#include "platform/x11/FrontApp.h"
#include "ui/recording/RecordingViewController.h"
#include "ui/recording/RecordingViewModels.h"
#include "audio/AudioManager.h"
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"
#include "history/HistoryManager.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "platform/audio/FakeAudio.h"
#include "platform/x11/GlobalShortcuts.h"
#include "settings/SettingsManager.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "support/TestSupport.h"
#include "ui/kit/KitQml.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sayloft::app;

namespace {

// The front application's icon reaches the recording window from memory: every refresh
// of the same icon gives the same address, and no file is written for it.
TEST(RecordingWindowIcon, RefreshesOfTheFrontIconWriteNoFiles)
{
    QTemporaryDir dir;
    const QString iconPath = dir.filePath(QStringLiteral("editor.png"));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(QColor(20, 160, 90));
    ASSERT_TRUE(picture.save(iconPath));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Walks the subfolders too, so a file written at any depth of the cache shows up as a
    // difference between the two listings.
    const auto filesInCache = [&] {
        QStringList files;
        for (QDirIterator it(cache, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    };
    // Taken after the test's own picture is saved and before the binding exists, so whatever the
    // binding or its refreshes write counts as new.
    const QStringList before = filesInCache();

    FakeFrontAppProvider frontApps;
    FrontApplication editor;
    editor.name = QStringLiteral("Editor");
    editor.iconName = iconPath;
    frontApps.front = editor;
    // Installed by address before the binding is made, and taken out again below while frontApps
    // still exists, so that later tests don't reach a destroyed provider.
    FrontAppProvider::install(&frontApps);
    AxManager ax;
    RecordingWindowBinding::Sources sources;
    sources.ax = &ax;
    RecordingWindowBinding binding(sources);
    FrontApplicationViewModel* front = binding.controller()->frontApplication();
    // Equal addresses collapse into one entry: five refreshes that give the same address leave a
    // size of 1, and one differing address would make it 2.
    QSet<QUrl> addresses;
    for (int i = 0; i < 5; ++i) {
        front->refresh();
        addresses << front->activeAppIcon();
    }
    FrontAppProvider::install(nullptr);
    EXPECT_EQ(addresses.size(), 1);
    // A local file address would mean that the icon reached the view through the disk, even if the
    // file lay outside the cache folder listed here.
    EXPECT_FALSE(addresses.values().first().isLocalFile()) << addresses.values().first().toString().toStdString();
    // Compared as one joined string, so that a failure prints the paths of the files that
    // appeared.
    EXPECT_EQ(filesInCache().join(u'\n').toStdString(), before.join(u'\n').toStdString());
}

TEST(DesktopWindows, HistoryWindowIsKeptAndItsClosePostsTheNotification)
{
    testsupport::resetUserDefaults();
    DesktopWindows windows;
    // The placeholder gets a message of its own, which the test reads back from the root object to
    // tell that the window hosts the content plugged in here.
    windows.setHistoryView(QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView"),
                                                  {{QStringLiteral("message"), QStringLiteral("History view")}}));
    // The notification goes through the shared hub, while the opening is a signal of the
    // DesktopWindows object itself, so each needs its own spy. Both are set up before the first
    // opening, or that one would be missed.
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
    // The same pointer shows that closing hid the window and kept the object. A window built anew
    // for each opening would fail here.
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
    // normalWindow returns a callable that builds the window, and the last pair of parentheses
    // runs it at once. The counter tells how often the factory is asked, and other is captured by
    // reference because the window has to belong to it.
    other.setSettingsWindowFactory([&]() -> QQuickWindow* {
        ++made;
        return other.normalWindow(
            QStringLiteral("Settings"),
            QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView")))();
    });
    other.openSettingsWindow();
    other.openSettingsWindow();
    // The second opening reuses the window from the first, so the factory has run once for two
    // openings.
    EXPECT_EQ(made, 1);
    // The spy listens to the shared hub and so counts both objects: one opening of windows and two
    // of other make 3. Showing an existing window again therefore posts the notification too.
    EXPECT_EQ(presented.count(), 3);

    Model model = Model::vadV1();
    windows.showDownloadWindow(model);
    ASSERT_TRUE(windows.downloadWindow());
    // No download view is set yet, so the fallback has to name the model by itself. The check asks
    // only that the name is contained, which leaves the wording around it free.
    EXPECT_TRUE(qobject_cast<QQuickView*>(windows.downloadWindow())
                    ->rootObject()
                    ->property("message")
                    .toString()
                    .contains(model.displayName()));
    windows.setDownloadView([](const Model& m) {
        return QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView"),
                                      {{QStringLiteral("message"), QStringLiteral("Download ") + m.displayName()}});
    });
    // The view is set while a download window is already up, and the same model is shown again.
    // The new message proves that the content is built for each call and not kept from the first
    // window.
    windows.showDownloadWindow(model);
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.downloadWindow())->rootObject()->property("message").toString(),
              QStringLiteral("Download ") + model.displayName());
}

// The windows' engine costs memory the tray program does not need until a window shows.
TEST(DesktopWindows, EngineIsMadeByTheFirstWindowShownAndPreparedOnce)
{
    testsupport::resetUserDefaults();
    DesktopWindows windows;
    // Keeps the address given to each run of the preparation: the count shows how often it ran,
    // and the entry shows for which engine.
    std::vector<QQmlEngine*> prepared;
    windows.prepareEngineWith([&prepared](QQmlEngine& engine) { prepared.push_back(&engine); });
    const QmlContent view = QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView"),
                                                   {{QStringLiteral("message"), QStringLiteral("View")}});
    windows.setHistoryView(view);
    windows.setSettingsView(view);
    windows.setOnboardingView(view);
    windows.setDownloadView([view](const Model&) { return view; });
    // Four views are plugged in by now, and none of them may have made the engine. If storing a
    // view needed one, the tray program would pay for it at start.
    EXPECT_FALSE(windows.hasEngine());
    EXPECT_TRUE(prepared.empty());

    windows.openSettingsWindow();
    ASSERT_TRUE(windows.hasEngine());
    ASSERT_EQ(prepared.size(), 1u);
    // engine() is called only after hasEngine() was seen to be true, so the comparison is with the
    // engine that the settings window made.
    EXPECT_EQ(prepared.front(), &windows.engine());
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.settingsWindow())->engine(), &windows.engine());
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.settingsWindow())->rootObject()->property("message").toString(),
              "View");

    windows.openHistoryWindow();
    windows.showOnboarding();
    EXPECT_EQ(prepared.size(), 1u); // one engine for all of them
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.historyWindow())->engine(), &windows.engine());
    EXPECT_EQ(qobject_cast<QQuickView*>(windows.onboardingWindow())->engine(), &windows.engine());

    bool late = false; // a preparation added once the engine exists runs at once
    // No events are processed between this call and the check of late, so the preparation must
    // have run inside the call itself. The comparison also shows that it received the existing
    // engine and not a second one.
    windows.prepareEngineWith([&late, &windows](QQmlEngine& engine) { late = &engine == &windows.engine(); });
    EXPECT_TRUE(late);
}

// The program's configuration views plugged in at start leave the engine unmade; the
// first window shown makes it and hosts its real view.
TEST(DesktopWindows, ConfigurationViewsLeaveTheEngineToTheFirstWindow)
{
    testsupport::resetUserDefaults();
    // Declared before the windows and the views, so it is destroyed after them: the views are
    // built on these managers and must not outlive them.
    uitest::ProgramManagers m;
    DesktopWindows windows;
    ConfigurationViews views(windows, m.managers());
    EXPECT_FALSE(windows.hasEngine());

    windows.openHistoryWindow();
    ASSERT_TRUE(windows.hasEngine());
    auto* view = qobject_cast<QQuickView*>(windows.historyWindow());
    // A view whose QML fails to load has no root object. The assertion stops the test here, before
    // the checks below use the view.
    ASSERT_TRUE(view && view->rootObject()) << "the History view did not load";
    EXPECT_EQ(view->engine(), &windows.engine());
    EXPECT_TRUE(view->errors().isEmpty());
    // Deletes the hosted view while the managers, the views and the engine are all still alive.
    // The locals go only afterwards, in the reverse of their order above.
    delete windows.historyWindow();
}

TEST(DesktopWindows, OnboardingViewTakesItsContentsSize)
{
    // No onboarding view is set, so the placeholder is shown, and the window has to take its size
    // from that content.
    DesktopWindows windows;
    windows.showOnboarding();
    ASSERT_TRUE(windows.onboardingWindow());
    EXPECT_EQ(windows.onboardingWindow()->size(), QSize(550, 250)); // the placeholder's own size
}

} // namespace
