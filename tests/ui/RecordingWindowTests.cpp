// The recording window under the offscreen platform: placement, flags, sizes of the
// faces, the mode switcher's keys.
#include "models/Model.h"
#include "UiTestSupport.h"

#include "core/Notifications.h"
#include "ui/kit/HTMLViewHost.h"
#include "ui/kit/Windows.h"
#include "ui/recording/ModeSwitcherController.h"
#include "ui/recording/RecordingQml.h"
#include "ui/recording/WaveBars.h"
#include "ui/recording/WaveModel.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>
#include <xkbcommon/xkbcommon-keysyms.h>

using RecordingTypes::DisplayState;
using RecordingTypes::RecordingViewState;

namespace {

// Members are destroyed in reverse order, so the window goes before the fixture's controller and
// the engine it was built with. The window is null until open() runs, and both lookups below go
// through it, so a test calls open() first.
struct RecordingWindowTest : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    uitest::RecordingFixture fixture;
    std::unique_ptr<RecordingWindow> window;

    // Can be called again in one test: the new window is built first, then reset() destroys the
    // earlier one. State put into the fixture beforehand is what the new window starts from, while
    // later changes must reach it through its bindings.
    void open(std::optional<QPoint> origin = std::nullopt)
    {
        window.reset(RecordingQml::makeRecordingWindow(*engine, &fixture.controller, origin));
        ASSERT_TRUE(window->rootObject()) << "RecordingView did not load";
        uitest::settle();
    }
    QQuickItem* item(const char* name) { return uitest::findItem(window->rootObject(), QString::fromLatin1(name)); }
    // Also the items that views and repeaters made, which are no QObject children.
    static QQuickItem* sceneItem(QQuickItem* under, const QString& name)
    {
        // One test covers two ends of the search: a null start gives null back, and a match gives
        // the item itself. A parent is tried before its children, so with duplicate names the
        // outermost item on the first matching branch wins.
        if (!under || under->objectName() == name)
            return under;
        for (QQuickItem* child : under->childItems())
            if (QQuickItem* hit = sceneItem(child, name))
                return hit;
        return nullptr;
    }
    // Starts at the window's content item, the top of the visual tree, and follows childItems().
    // That reaches delegates, which item() may not find by QObject parentage.
    QQuickItem* sceneItem(const char* name) { return sceneItem(window->contentItem(), QString::fromLatin1(name)); }
};

TEST_F(RecordingWindowTest, OpensAtStoredOriginAsFloatingToolWindow)
{
    open(QPoint(40, 60));
    EXPECT_EQ(window->position(), QPoint(40, 60));
    const Qt::WindowFlags flags = window->flags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // With alpha 0 the window clears to transparent, so the area outside the rounded corners shows
    // the desktop.
    EXPECT_EQ(window->color().alpha(), 0);
    EXPECT_EQ(window->width(), 600);
    // Ready face 80 + bottom bar 46.
    EXPECT_EQ(window->height(), 126);
    EXPECT_DOUBLE_EQ(window->cornerRadius(), 16);
}

TEST_F(RecordingWindowTest, CentresWhenNoOriginOrOffScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        std::optional<QPoint> origin;
        bool centred;
    };
    // The origins are derived from the available area, so the cases hold on another screen size.
    // On an area 800 wide at x 0, right() is 799, the origin lands at 699, and a window 600 wide
    // would end far outside.
    const Case cases[] = {
        {"no stored origin", std::nullopt, true},
        {"past the right edge", QPoint(area.right() - 100, 10), true},
        {"below the bottom", QPoint(10, area.bottom() - 20), true},
        {"above the top", QPoint(10, area.top() - 50), true},
        {"inside", QPoint(area.x() + 20, area.y() + 30), false},
    };
    for (const Case& c : cases) {
        open(c.origin);
        const QPoint centre = window->geometry().center();
        if (c.centred) {
            // The window's own centre sits on the area's (its faces differ in height by a few points).
            EXPECT_NEAR(centre.x(), area.center().x(), 2) << c.what;
            EXPECT_NEAR(centre.y(), area.center().y(), 6) << c.what;
        } else {
            // Dereferencing the optional needs a value: the one case with centred false is
            // "inside", and it has an origin.
            EXPECT_EQ(window->position(), *c.origin) << c.what;
        }
    }
}

TEST_F(RecordingWindowTest, MinimisedWindowIsNarrowWithoutBottomBar)
{
    // Set before open(), so the first size the window takes is already the narrow one.
    fixture.appState.setIsMinimized(true);
    open(QPoint(10, 10));
    EXPECT_EQ(window->width(), 200);
    EXPECT_EQ(window->height(), 80);
    EXPECT_DOUBLE_EQ(window->cornerRadius(), 24);
    // The hidden bar accounts for the height: 80 for the face alone, against 80 + 46 = 126 with
    // the bar.
    EXPECT_FALSE(item("bottomBar")->isVisible());
    EXPECT_FALSE(item("openSettingsHint")->isVisible());
    // The same window is widened here without being reopened, which checks that size and corner
    // radius follow the state and are not fixed when it is built.
    fixture.appState.setIsMinimized(false);
    uitest::settle();
    EXPECT_EQ(window->width(), 600);
    EXPECT_DOUBLE_EQ(window->cornerRadius(), 16);
}

TEST_F(RecordingWindowTest, SwitcherFaceHeightFollowsModeCount)
{
    open(QPoint(10, 10));
    // The request goes through the notification hub, not straight to the controller, so the path
    // from notice to face is covered as well.
    emit Notifications::hub().modeChangeShow(true);
    uitest::settle();
    // The sizes below mean nothing unless the switcher face is the current one, so the test stops
    // here otherwise.
    ASSERT_EQ(fixture.controller.viewState(), RecordingViewState::ModeSwitch);
    EXPECT_EQ(item("modeSwitchFace")->height(), 155);
    EXPECT_EQ(window->height(), 155 + 46);
    // The modes are cut down while the switcher is open, so the face has to shrink from 155 to 100
    // without being shown again.
    fixture.keepModes(1);
    uitest::settle();
    EXPECT_EQ(item("modeSwitchFace")->height(), 100);
}

// Starts each test with the switcher open and collects the active mode key at every change. The
// connection is made after opening and settling, so chosen holds just what the test itself causes.
struct SwitcherKeys : RecordingWindowTest {
    QStringList chosen;
    void SetUp() override
    {
        open(QPoint(10, 10));
        emit Notifications::hub().modeChangeShow(true);
        uitest::settle();
        QObject::connect(&fixture.modes, &ModeManager::activeModeKeyChanged, &fixture.modes,
                         [this] { chosen << fixture.modes.activeModeKey(); });
    }
};

TEST_F(SwitcherKeys, AltDigitPicksThatRowAndIsConsumed)
{
    // Rows are counted from 1 on the keyboard, so Alt+2 means the second mode, b-mail.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_2, Qt::AltModifier);
    // sendEvent() delivers at once and leaves the event with the caller, so a stack object will
    // do. It returns true when a filter consumed the event or the receiver recognised it.
    const bool filtered = QCoreApplication::sendEvent(window.get(), &event);
    EXPECT_TRUE(filtered);
    uitest::settle();
    EXPECT_EQ(chosen, QStringList{"b-mail"});
    // Choosing a mode also closes the switcher, so a second digit would need it opened again.
    EXPECT_FALSE(fixture.controller.showModeSwitchView());
}

TEST_F(SwitcherKeys, ClickOnTheKeyCapChoosesOnce)
{
    // The object names count from 0, so the suffix 1 is the second row, the same b-mail that Alt+2
    // picks.
    for (const char* name : {"modeKeyCap1", "modeRow1"}) {
        SCOPED_TRACE(name);
        chosen.clear();
        // A choice hides the switcher, so it is asked for again before each click. The list is
        // cleared as well, or the second round would find two entries.
        emit Notifications::hub().modeChangeShow(true);
        uitest::settle();
        // Repeater rows are visual children only.
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            // Held in a std::function so that the lambda can call itself through the captured
            // reference. The item itself is compared before its children are searched.
            if (at->objectName() == QLatin1String(name))
                return at;
            for (QQuickItem* child : at->childItems())
                if (QQuickItem* hit = find(child))
                    return hit;
            return nullptr;
        };
        QQuickItem* target = find(window->rootObject());
        ASSERT_TRUE(target);
        // mouseClick() takes window coordinates, while width and height are in the item's own, so
        // the centre is mapped to the scene first.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        uitest::settle();
        // Exactly one entry: a click on the key cap must not be counted once for the cap and again
        // for its row.
        EXPECT_EQ(chosen, QStringList{"b-mail"});
    }
}

TEST_F(SwitcherKeys, DigitsWithoutRowOrWithoutAltPassThrough)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
    };
    // With three modes, Alt+0 and Alt+9 have no row. A plain 2 lacks Alt, and Alt with the keypad
    // flag is refused too, although it contains Alt and a digit that has a row.
    for (const Case& c : {Case{Qt::Key_0, Qt::AltModifier}, Case{Qt::Key_9, Qt::AltModifier},
                          Case{Qt::Key_2, Qt::NoModifier}, Case{Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier}}) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
        // The handler is called directly, so the false returned is the switcher's own answer and
        // not mixed with what the rest of the window does with the key.
        auto* switcher = window->rootObject()->findChild<ModeSwitcherController*>();
        ASSERT_TRUE(switcher);
        EXPECT_FALSE(switcher->handleKeyPress(event)) << c.key;
    }
    uitest::settle();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(fixture.controller.showModeSwitchView());
}

TEST_F(SwitcherKeys, MonitorIsGoneOnceSwitcherHides)
{
    emit Notifications::hub().modeChangeShow(false);
    uitest::settle();
    // Alt+1 has a row in this fixture, so the key is ignored because the switcher is hidden and
    // not because the digit is out of range.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_1, Qt::AltModifier);
    QCoreApplication::sendEvent(window.get(), &event);
    uitest::settle();
    EXPECT_TRUE(chosen.isEmpty());
}

} // namespace

namespace {

// The badge shows when at least one of the two flags is set, at least one of the two texts is
// filled, and the window is not minimised. The last three cases break one of these conditions
// each.
TEST_F(RecordingWindowTest, ContextBadgeNeedsFlagTextAndFullSize)
{
    struct Case {
        bool clipFlag, selFlag;
        const char* clip;
        const char* sel;
        bool minimized;
        bool shown;
    };
    const Case cases[] = {
        {true, false, "copied", "", false, true},
        {false, true, "copied", "", false, true}, // either text once either flag is set
        {false, false, "copied", "picked", false, false},
        {true, true, "", "", false, false},
        {true, false, "copied", "", true, false},
    };
    // One window serves all the cases, so the badge has to appear and disappear in place.
    open(QPoint(10, 10));
    for (const Case& c : cases) {
        // Each case is a recording of its own: the window shows the mode it started with.
        fixture.dictation.setCurrentState(RecordingState::Ready);
        fixture.setModes(
            {uitest::mode("a-notes", "Notes", false, "small", c.clipFlag, c.selFlag), uitest::mode("b-mail", "Email")});
        fixture.dictation.setCurrentState(RecordingState::Recording);
        fixture.appState.setActiveClipboardContent(QString::fromLatin1(c.clip));
        fixture.appState.setActiveSelectionContent(QString::fromLatin1(c.sel));
        // Written in every case, so none of them inherits the minimised state of the one before.
        fixture.appState.setIsMinimized(c.minimized);
        uitest::settle(20);
        EXPECT_EQ(item("clipboardBadge")->isVisible(), c.shown)
            << c.clipFlag << c.selFlag << c.clip << c.sel << c.minimized;
    }
}

TEST_F(RecordingWindowTest, BottomBarFollowsModesStateAndSwitcher)
{
    open(QPoint(10, 10));
    EXPECT_TRUE(item("modeButton")->isVisible());
    EXPECT_EQ(item("toggleLabel")->property("text").toString(), "Record");
    EXPECT_EQ(item("cancelLabel")->property("text").toString(), "Close");
    fixture.dictation.setCurrentState(RecordingState::Recording);
    uitest::settle(20);
    EXPECT_EQ(item("toggleLabel")->property("text").toString(), "Stop");
    EXPECT_EQ(item("cancelLabel")->property("text").toString(), "Cancel");
    // The opacity belongs to the parent of leftHalf, so it is read there: 1 while recording, 0.5
    // once the dictation is printing.
    EXPECT_DOUBLE_EQ(item("leftHalf")->parentItem()->opacity(), 1);
    // Printing has no wording of its own here: the status reads "Processing", with the progress
    // value 5 beside it as "5%".
    fixture.dictation.setCurrentState(RecordingState::Printing);
    fixture.dictation.setActiveTranscribeProgress(5);
    uitest::settle(20);
    EXPECT_DOUBLE_EQ(item("leftHalf")->parentItem()->opacity(), 0.5);
    EXPECT_EQ(item("statusText")->property("text").toString(), "Processing");
    EXPECT_EQ(item("progressText")->property("text").toString(), "5%");
    EXPECT_EQ(item("progressText")->width(), 36);
    // Set on the controller itself this time, without a notice through the hub. The bar's buttons
    // must give way to the switcher either way.
    fixture.controller.setShowModeSwitchView(true);
    uitest::settle(20);
    EXPECT_FALSE(item("modeButton")->isVisible());
    EXPECT_FALSE(item("toggleButton")->isVisible());
    // The switcher is closed before the modes are reduced. An open one hides the mode button by
    // itself, and the last check would then say nothing about having a single mode.
    fixture.controller.setShowModeSwitchView(false);
    fixture.keepModes(1);
    uitest::settle(20);
    EXPECT_FALSE(item("modeButton")->isVisible());
}

TEST_F(RecordingWindowTest, CancelQuestionKeyCapsAndButtons)
{
    // Both states are set before the window exists, so it opens straight onto the question instead
    // of changing over to it.
    fixture.dictation.setCurrentState(RecordingState::Recording);
    fixture.appState.setWindowDisplayState(DisplayState::CancelRecording);
    open(QPoint(10, 10));
    ASSERT_TRUE(item("cancelFace")->isVisible());
    EXPECT_EQ(item("yesKeyCap")->property("label").toString(), "Enter");
    fixture.appState.setIsMinimized(true);
    uitest::settle(20);
    // The minimised window has room for the sign alone, so the same key cap changes its label in
    // place.
    EXPECT_EQ(item("yesKeyCap")->property("label").toString(), QStringLiteral("⏎"));
    // Raises the button's signal by name, so the answer does not depend on where the button lies
    // in the narrow window.
    QMetaObject::invokeMethod(item("noButton"), "clicked");
    uitest::settle(20);
    // Answering no clears the display state and leaves the recording running, which is why the
    // wave face comes back.
    EXPECT_EQ(fixture.appState.windowDisplayState(), DisplayState::None);
    EXPECT_TRUE(item("waveFace")->isVisible());
}

} // namespace

namespace {

// The HTML views in the window and the helper processes behind them.
std::vector<qint64> htmlViewHelpers(QObject* root)
{
    std::vector<qint64> pids;
    // A host is counted whatever its process id is, so an empty result means that there is no view
    // at all, not merely that no process is running.
    for (HTMLViewHost* host : root->findChildren<HTMLViewHost*>())
        pids.push_back(host->helperProcessId());
    return pids;
}

// Reads the process table under /proc. A stat file that cannot be opened counts as gone, and so
// does a zombie, which has ended but still has an entry until its parent collects it.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which is in parentheses and may itself contain
    // spaces or parentheses, so the search runs from the last one. In "812 (web) Z 1" that is
    // index 8, and 8 + 2 = 10 is the Z.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// The HTML view and its helper process exist only while a result is on screen.
TEST_F(RecordingWindowTest, HTMLViewOnlyWhileAResultIsShown)
{
    open(QPoint(10, 10));
    window->show();
    uitest::settle();
    for (RecordingState state : {RecordingState::Ready, RecordingState::Recording, RecordingState::Processing}) {
        fixture.dictation.setCurrentState(state);
        uitest::settle(20);
        EXPECT_TRUE(htmlViewHelpers(window->rootObject()).empty()) << int(state);
    }
    // The text is in place before the state turns Complete, so the view is created with a result
    // to show.
    fixture.dictation.setResultText(QStringLiteral("The result"));
    fixture.dictation.setCurrentState(RecordingState::Complete);
    uitest::settle();
    // Stops the test unless there is exactly one view, because front() below needs a non-empty
    // list.
    ASSERT_EQ(htmlViewHelpers(window->rootObject()).size(), 1u);
    ASSERT_TRUE(item("resultDisplay"));
    QQuickItem* loader = item("htmlViewLoader");
    ASSERT_TRUE(loader);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            // A Loader's item is null until it has loaded, so each poll looks it up afresh and
            // treats null as not ready.
            QObject* view = loader->property("item").value<QObject*>();
            return view && view->property("body").toString().contains(QLatin1String("The result"));
        },
        std::chrono::seconds(5)))
        << "the result reaches the view's body";
    // A height above 0 can only come after the page has been laid out, so this also waits for the
    // helper to be up. Starting a process takes longer than a binding, hence the longer limit.
    ASSERT_TRUE(testsupport::waitFor([&] { return fixture.controller.htmlViewHeight() > 0; }, std::chrono::seconds(30)))
        << "the helper's page measures the result";
    // The id has to be read now: after hide() the host is gone, and there is nothing left to ask.
    const qint64 helper = htmlViewHelpers(window->rootObject()).front();
    ASSERT_GT(helper, 0);

    window->hide();
    uitest::settle();
    // Loaders delete their items later, as the program's event loop does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(htmlViewHelpers(window->rootObject()).empty()) << "closing the window releases the view";
    EXPECT_TRUE(testsupport::waitFor([&] { return !processAlive(helper); }, std::chrono::seconds(10)))
        << "the helper process outlived the window";
    // Nothing is dictated again in between, so the new view has to be filled from the result the
    // dictation still holds.
    window->show();
    uitest::settle();
    EXPECT_EQ(htmlViewHelpers(window->rootObject()).size(), 1u) << "shown again, the result is back";
}

// The level wave: buffers within one frame give one change of the bars and one paint;
// the phase timer stops while the window is hidden.
TEST_F(RecordingWindowTest, WaveFollowsLevelsOncePerFrameAndRestsWhileHidden)
{
    fixture.dictation.setCurrentState(RecordingState::Recording);
    open(QPoint(10, 10));
    window->show();
    uitest::settle(100);
    auto* model = window->rootObject()->findChild<WaveModel*>();
    auto* bars = window->rootObject()->findChild<WaveBars*>();
    ASSERT_TRUE(model && bars);
    QSignalSpy changes(model, &WaveModel::barsChanged);
    uitest::settle(WaveBars::kFadeMs + 100); // fades of the first bars are over
    const int paintsBefore = bars->paintCount();
    // Drops the changes that the opening itself caused, so the counts below start from 0.
    changes.clear();
    // The five buffers are sent without returning to the event loop, so no frame can fall between
    // them and they must merge into one change.
    for (int buffer = 0; buffer < 5; ++buffer) {
        QList<int> levels;
        for (int i = 0; i < 100; ++i)
            levels << (i + buffer * 7) % 25;
        fixture.recorder.setLevels(levels);
    }
    EXPECT_EQ(changes.size(), 0) << "nothing changes before the frame";
    ASSERT_TRUE(testsupport::waitFor([&] { return changes.size() > 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(changes.size(), 1);
    // The last buffer wins: its offset is 4 * 7 = 28, so level 50 is (50 + 28) % 25 = 3 and enters
    // the bar height doubled, as 6. The first buffer would have given 50 % 25 = 0.
    EXPECT_DOUBLE_EQ(model->barHeights().at(50), WaveModel::barHeight(50, ((50 + 28) % 25) * 2, 100, 50));
    ASSERT_TRUE(testsupport::waitFor([&] { return bars->paintCount() > paintsBefore; }, std::chrono::seconds(2)));
    const int paintsAfterFirst = bars->paintCount();
    uitest::settle(WaveBars::kFadeMs + 100);
    // The opacity fade paints a few frames more, then the wave is still.
    const int settled = bars->paintCount();
    uitest::settle(150);
    EXPECT_EQ(bars->paintCount(), settled) << "no repaint without a change";
    EXPECT_GE(settled, paintsAfterFirst);

    // Processing animates without any levels coming in, so it is the state that shows whether the
    // timer runs.
    fixture.dictation.setCurrentState(RecordingState::Processing);
    uitest::settle(20);
    EXPECT_TRUE(model->animating());
    window->hide();
    uitest::settle(20);
    EXPECT_FALSE(model->animating()) << "no wave timer while the window is hidden";
    window->show();
    uitest::settle(20);
    EXPECT_TRUE(model->animating());
}

} // namespace

TEST_F(RecordingWindowTest, SwitcherRowsAreInsetOnce)
{
    open(QPoint(10, 10));
    emit Notifications::hub().modeChangeShow(true);
    uitest::settle();
    QQuickItem* face = item("modeSwitchFace");
    QQuickItem* row = sceneItem("modeRow0");
    ASSERT_TRUE(face && row);
    // The row starts 16 from the left and is 32 narrower than the face, which leaves 16 on the
    // right too. In a face 600 wide that is 568; an inset applied twice would give a start of 32
    // and a width of 536.
    EXPECT_DOUBLE_EQ(row->mapToItem(face, QPointF(0, 0)).x(), 16);
    EXPECT_DOUBLE_EQ(row->width(), face->width() - 32);
}

TEST_F(RecordingWindowTest, ModeButtonHoverHoldsWhileTheModelStartsNotWhileProcessing)
{
    open(QPoint(10, 10));
    QQuickItem* bar = item("bottomBar");
    QQuickItem* button = item("modeButton");
    ASSERT_TRUE(bar && button && button->isVisible());
    fixture.dictation.setCurrentState(RecordingState::Initializing);
    uitest::settle(20);
    // The pointer moves onto the button once and stays there until the last step, so the changes
    // of the hover in between come from the dictation state alone.
    QTest::mouseMove(window.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    uitest::settle(20);
    EXPECT_TRUE(bar->property("modeButtonHover").toBool()) << "initializing";
    fixture.dictation.setCurrentState(RecordingState::Processing);
    uitest::settle(20);
    EXPECT_FALSE(bar->property("modeButtonHover").toBool()) << "processing";
    fixture.dictation.setCurrentState(RecordingState::Ready);
    uitest::settle(20);
    EXPECT_TRUE(bar->property("modeButtonHover").toBool()) << "ready, the pointer still over it";
    QTest::mouseMove(window.get(), QPoint(5, 5));
    uitest::settle(20);
    EXPECT_FALSE(bar->property("modeButtonHover").toBool()) << "left";
}

TEST_F(RecordingWindowTest, LiveChunkListFollowsTheNewestChunk)
{
    fixture.setModes({uitest::mode("a-live", "Live", true), uitest::mode("b-mail", "Email")});
    fixture.setActiveModeKey("a-live");
    open(QPoint(10, 10));
    // The spy is attached before the text is set, because the notices are counted right after that
    // call.
    QSignalSpy updates(&Notifications::hub(), &Notifications::realtimeTextUpdate);
    fixture.dictation.setCurrentState(RecordingState::Recording);
    QStringList chunks;
    for (int i = 1; i <= 10; ++i)
        chunks << QStringLiteral("Chunk number %1 of the live transcript.").arg(i);
    fixture.dictation.setRealtimeText(chunks);
    EXPECT_EQ(updates.count(), 10) << "one notice per chunk";
    uitest::settle(450);
    QQuickItem* list = sceneItem("chunkList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->isVisible()) << "live face: " << sceneItem("liveTextSection")->isVisible();
    const double contentY = list->property("contentY").toDouble();
    const double contentHeight = list->property("contentHeight").toDouble();
    // Without overflow the top and the bottom of the list are the same position, and the check
    // below would pass without any scrolling.
    ASSERT_GT(contentHeight, list->height() + 100) << "the chunks overflow the list";
    // The visible part ends at contentY plus the list's height. With content 400 high in a list of
    // 150, the newest chunk is in view at contentY 250.
    EXPECT_NEAR(contentY + list->height(), contentHeight, 1.0) << "the newest chunk is at the bottom";
}

TEST_F(SwitcherKeys, AltDigitsAreGrabbedFromTheDesktopWhileTheSwitcherShows)
{
    // The digit keysyms are consecutive, so digit 2 gives XKB_KEY_1 + 1, which is XKB_KEY_2. This
    // holds for 1 to 9, the range the loops use.
    auto altDigit = [](int digit) { return KeyCombo{uint32_t(XKB_KEY_1 + digit - 1), KeyCombo::Alt}; };
    FakeGlobalShortcuts& desktop = fixture.shortcutBackend;
    // Three modes: Alt+1 to Alt+3, and no more.
    for (int digit = 1; digit <= 9; ++digit)
        EXPECT_EQ(desktop.isGrabbed(altDigit(digit)), digit <= 3) << "Alt+" << digit;

    // Another program has the focus: the press comes through the grab.
    desktop.press(altDigit(2));
    // Press and release go through the fake desktop backend and not to the window, so no keyboard
    // focus is involved.
    desktop.release(altDigit(2));
    uitest::settle();
    EXPECT_EQ(chosen, QStringList{"b-mail"});
    EXPECT_FALSE(fixture.controller.showModeSwitchView());
    for (int digit = 1; digit <= 9; ++digit)
        EXPECT_FALSE(desktop.isGrabbed(altDigit(digit))) << "Alt+" << digit << " after the switcher hid";

    // A grab that fails is reported as any shortcut's.
    QStringList reports;
    QObject::connect(&fixture.keyboard, &KeyboardManager::shortcutNotInForce, &fixture.keyboard,
                     [&](const QString& name, const QString& shortcut, const QString& reason) {
                         reports << name + " " + shortcut + ": " + reason;
                     });
    // The refusal is set before the switcher opens, since that is when the grabs are requested.
    desktop.refused = {altDigit(3)};
    emit Notifications::hub().modeChangeShow(true);
    uitest::settle();
    // Comparing the whole list also checks that the refused combination is reported once and the
    // granted ones not at all.
    EXPECT_EQ(reports, QStringList{"selectMode3 Alt+3: another program already uses it"});
    // One refused grab leaves the others in force.
    EXPECT_TRUE(desktop.isGrabbed(altDigit(1)));
    EXPECT_EQ(
        fixture.keyboard.shortcutProblemText(KeyboardManager::selectModeShortcut(3)),
        "The shortcut Alt+3 (choose mode 3 in the mode switcher) does not work: another program already uses it.");
}

TEST_F(RecordingWindowTest, OnlyAVoiceModelThatStreamsShowsTheLiveTextAsHTML)
{
    // The two modes differ in their voice model, and the flag before it is the same, so a
    // difference in the face comes from the model.
    fixture.setModes({uitest::mode("a-live", "Live", true, Model::deepgramNova2().id),
                      uitest::mode("b-local", "Local", true, Model::small().id)});
    // Gives the item the loader has made, or null when the loader itself is not found or has
    // nothing loaded.
    const auto liveText = [this]() -> QQuickItem* {
        QQuickItem* loader = sceneItem("liveTextSection");
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    };
    for (const auto& [key, streams] : {std::pair{"a-live", true}, std::pair{"b-local", false}}) {
        fixture.setActiveModeKey(key);
        open(QPoint(10, 10));
        fixture.dictation.setCurrentState(RecordingState::Recording);
        uitest::settle();
        EXPECT_EQ(fixture.controller.plannedVoiceModelStreamsLive(), streams) << key;
        QQuickItem* section = liveText();
        ASSERT_TRUE(section) << key;
        EXPECT_EQ(section->property("usesHTML").toBool(), streams) << key;
        // Ends this recording before the next round changes the active mode, which a running
        // recording would take over.
        fixture.dictation.setCurrentState(RecordingState::Ready);
    }
}

TEST_F(RecordingWindowTest, ARecordingShowsTheModeItIsProcessedWith)
{
    // Notes: no live text, reads the clipboard; Chat: live text from a streaming model.
    fixture.setActiveModeKey("a-notes");
    open(QPoint(10, 10));
    fixture.dictation.setCurrentState(RecordingState::Recording);
    uitest::settle();
    // Gathers what the window displays and what the controller plans, so that one comparison shows
    // both agree. The label is converted to std::string, which reads well in a failure message.
    const auto shown = [this] {
        QQuickItem* label = sceneItem("modeName");
        return std::tuple{label ? label->property("text").toString().toStdString() : std::string("no label"),
                          fixture.controller.plannedRealtimeOutput(), fixture.controller.plannedVoiceModelStreamsLive(),
                          fixture.controller.plannedContextFromClipboard(), fixture.controller.viewState()};
    };
    const auto notes = std::tuple{std::string("Notes"), false, false, true, RecordingViewState::Wave};
    const auto chat = std::tuple{std::string("Chat"), true, true, false, RecordingViewState::Realtime};
    EXPECT_EQ(shown(), notes) << "at the start";

    // A mode made active while recording is the one the stop takes: shown at once, and it
    // is the dictation's plan.
    fixture.setActiveModeKey("c-chat");
    uitest::settle();
    EXPECT_EQ(shown(), chat) << "another mode became active while recording";
    EXPECT_EQ(fixture.dictation.state().plan().mode.key, "c-chat");

    // Once recording has stopped the dictation keeps its plan.
    fixture.dictation.setCurrentState(RecordingState::Processing);
    // The active key moves on while the plan must not: the label stays "Chat" through both later
    // states.
    fixture.setActiveModeKey("a-notes");
    for (RecordingState state : {RecordingState::Processing, RecordingState::Complete}) {
        fixture.dictation.setCurrentState(state);
        uitest::settle();
        EXPECT_EQ(std::get<0>(shown()), "Chat") << recordingStateName(state);
    }
    EXPECT_EQ(fixture.dictation.state().plan().mode.key, "c-chat");

    // The next dictation takes the mode that is active then.
    fixture.dictation.setCurrentState(RecordingState::Ready);
    // Ready ends the dictation and drops its hold on the mode, so the label turns to the active
    // one before a new recording begins.
    uitest::settle();
    EXPECT_EQ(std::get<0>(shown()), "Notes") << "no dictation under way";
    fixture.dictation.setCurrentState(RecordingState::Recording);
    uitest::settle();
    EXPECT_EQ(shown(), notes) << "the next recording";
}

TEST_F(RecordingWindowTest, QmlReadsTheDictationStateByItsName)
{
    const QMetaProperty property
        = WhisperState::staticMetaObject.property(WhisperState::staticMetaObject.indexOfProperty("currentState"));
    // The property has to carry the enum type itself; were it a plain int, the type would not
    // match here.
    EXPECT_EQ(property.metaType(), QMetaType::fromType<RecordingState>());
    // Each state's name in QML, against the C++ name of the value the dictation holds.
    const QByteArray qml = R"(
        import QtQuick
        import Sayloft.Recording
        Item {
            required property WhisperState dictation
            readonly property string stateName: {
                switch (dictation.currentState) {
                case RecordingState.Initializing: return "Initializing"
                case RecordingState.Ready: return "Ready"
                case RecordingState.Recording: return "Recording"
                case RecordingState.Processing: return "Processing"
                case RecordingState.Printing: return "Printing"
                case RecordingState.Complete: return "Complete"
                }
                return "unnamed " + dictation.currentState
            }
        })";
    // The dictation is handed over as an initial value because the QML declares it as required,
    // and an item with an unset required property is not created.
    auto view = uitest::showQml(*engine, qml, {{"dictation", QVariant::fromValue(&fixture.dictation.state())}});
    ASSERT_TRUE(view && view->rootObject());
    const QMetaEnum names = QMetaEnum::fromType<RecordingState>();
    for (RecordingState state : {RecordingState::Initializing, RecordingState::Recording, RecordingState::Processing,
                                 RecordingState::Printing, RecordingState::Complete, RecordingState::Ready}) {
        fixture.dictation.setCurrentState(state);
        // Read without settling, since a binding is evaluated again as soon as the property's
        // change signal arrives. A state without a case in the switch gives "unnamed ...", which
        // equals no enum key.
        EXPECT_EQ(view->rootObject()->property("stateName").toString(), names.valueToKey(int(state)));
    }
}
