// Renders the history window in its display modes, sidebar pages and player states,
// narrow and wide, light and dark, to PNG files for looking at.
#include "HistoryUiSupport.h"

#include "platform/audioplayer/FakeAudioPlayer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QQmlExpression>
#include <gtest/gtest.h>

namespace {

// The macro must expand to a string literal, as QStringLiteral accepts nothing else.
const QString kDir = QStringLiteral(SAYLOFT_SCREENSHOT_DIR) + QStringLiteral("/history");

// The expression runs in the item's own QML context, where the name Theme can be resolved, so the
// item must have been created by QML. The value 1 is used for light and 2 for dark.
void setAppearance(QQuickItem* anyItem, int value)
{
    QQmlExpression(qmlContext(anyItem), anyItem, QStringLiteral("Theme.appearanceOverride = %1").arg(value)).evaluate();
}

// Returns false for an empty grab as well as for a failed write, so the caller has one result to
// check. An earlier picture of the same name is replaced.
bool save(QQuickWindow* window, const QString& name)
{
    QDir().mkpath(kDir);
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(kDir + u'/' + name + QStringLiteral(".png"));
}

struct Face {
    const char* name;
    int row; // the recording selected
    int mode; // -1: as selected, else a DisplayMode
    bool sidebar;
    int sidebarPage; // SidebarState
    bool playing;
    bool listHidden = false;
};

} // namespace

// Two appearances, two sizes and eight faces make 32 pictures. Each gets its own manager and
// window, so no selection, sidebar or player state carries over to the next.
TEST(HistoryScreenshots, WindowFaces)
{
    testsupport::resetUserDefaults();
    testsupport::TempFolder folder(true);
    historytest::writeRecordings(60);
    auto shared = std::make_shared<FakeAudioPlayer::Shared>();
    // Set as the default before a window exists, because each window brings its own view model and
    // playback session.
    HistoryPlayback::setDefaultPlayerFactory(FakeAudioPlayer::factory(shared));

    const QList<Face> faces{
        {"voice", 2, -1, false, 0, false},
        {"speakers", 0, -1, false, 0, false},
        {"ai", 1, -1, false, 0, false},
        {"sidebar-details", 1, -1, true, 0, false},
        {"sidebar-speakers", 0, -1, true, 1, false},
        {"player-playing", 0, -1, false, 0, true},
        {"player-paused", 0, -1, false, 0, false},
        {"list-hidden", 0, -1, true, 1, false, true},
    };
    // Narrow: the least width the window allows for the face.
    const QList<std::pair<const char*, QSize>> sizes{{"wide", {1280, 800}}, {"narrow", {0, 700}}};
    for (int appearance : {1, 2}) {
        for (const auto& [sizeName, size] : sizes) {
            for (const Face& face : faces) {
                SCOPED_TRACE(face.name);
                HistoryManager manager;
                manager.loadFirstPage();
                auto w = historytest::showHistory(manager, size);
                ASSERT_TRUE(w->root);
                setAppearance(w->root, appearance);
                // Loading selects a recording by itself. Waiting for that first makes the face's
                // row the later choice.
                ASSERT_TRUE(testsupport::waitFor([&] { return manager.selectedRecording().has_value(); }));
                manager.select(face.row, false);
                // Having a selection is not enough here, since the first one already satisfies
                // that, so the ids are compared.
                ASSERT_TRUE(testsupport::waitFor([&] {
                    return manager.selectedRecording()
                        && manager.selectedRecording()->id == manager.recordings()[face.row].id;
                }));
                HistoryViewModel* vm = w->viewModel();
                if (face.mode >= 0)
                    vm->setDisplayMode(DisplayMode(face.mode));
                // Comes after the selection has settled, because a selection can set the sidebar
                // page itself and would undo this.
                vm->setShowDetailSidebar(face.sidebar);
                vm->setDetailSidebarState(SidebarState(face.sidebarPage));
                w->root->setProperty("listColumnVisible", !face.listHidden);
                // Read after the sidebar and list column are set, since the least width depends on
                // which of them are shown.
                if (size.width() == 0)
                    w->view->resize(w->root->property("minimumWidth").toInt(), size.height());
                // A search from the end that may start no later than position 0 matches a prefix
                // only.
                if (std::string(face.name).rfind("player-", 0) == 0) {
                    vm->playback()->setTickTimerEnabled(false);
                    // The paused face is started too, so that its bar shows a position. With the
                    // timer off the time stays at 3.2 seconds and the pictures do not depend on
                    // how fast the test runs.
                    vm->playback()->startPlayback(3.2f);
                    shared->last->advance(0);
                    vm->playback()->tick();
                    if (!face.playing)
                        vm->playback()->pausePlayback();
                }
                testsupport::spin(std::chrono::milliseconds(250)); // the waveform's delayed reload
                // Gives names such as voice-wide-light or list-hidden-narrow-dark.
                const QString name
                    = QStringLiteral("%1-%2-%3").arg(face.name, sizeName, appearance == 2 ? "dark" : "light");
                // Expected, not asserted, so that one failed picture does not keep the remaining
                // ones from being made.
                EXPECT_TRUE(save(w->view.get(), name)) << name.toStdString();
            }
        }
    }
    // Takes the fake away again, so that tests run later in this process do not play through it.
    HistoryPlayback::setDefaultPlayerFactory({});
}
