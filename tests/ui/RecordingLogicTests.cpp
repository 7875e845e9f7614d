// The recording window's rules without a window: face selection, wave bars and phase,
// switcher navigation, mode choice, the cancel question, texts and sizes.
#include "UiTestSupport.h"

#include "core/Notifications.h"
#include "ui/recording/ModeSwitcherController.h"
#include "ui/recording/RecordingFormat.h"
#include "ui/recording/WaveBars.h"
#include "ui/recording/WaveModel.h"

#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

using RecordingTypes::DisplayState;
using RecordingTypes::RecordingViewState;
using S = RecordingState;
using F = RecordingViewState;

namespace {

// Pure rules are checked by calling static functions with literal inputs and results worked out by
// hand; rules with state by driving a WaveModel, a ModeSwitcherController or a RecordingFixture
// and reading back values or counted signals. The controllers take navigation, submit and mode
// commands from the shared Notifications::hub(), so a test emits there just as the program would.
// Some effects arrive on a later event loop turn or frame, and those tests call settle(),
// waitFor() or spin() before they look.
constexpr double kPi = 3.14159265358979323846;

// One row of the table: the first four members stand in the order faceFor() takes them, the last
// is the face it must return.
struct FaceCase {
    bool switcher;
    DisplayState display;
    RecordingState state;
    bool realtimeMode;
    RecordingViewState face;
};

// The rows peel off one condition at a time to show the precedence. Recording with realtime mode
// and an open cancel question gives ModeSwitch with the switcher flag, Cancel without it, and
// Realtime once the question is gone too. The remaining rows let the dictation state decide.
TEST(FaceSelection, FirstMatchingRuleWins)
{
    const DisplayState none = DisplayState::None, cancel = DisplayState::CancelRecording,
                       modeSwitch = DisplayState::ModeSwitch;
    const FaceCase cases[] = {
        {true, none, S::Ready, false, F::ModeSwitch},
        {true, cancel, S::Recording, true, F::ModeSwitch}, // the switcher hides the question
        {false, cancel, S::Recording, true, F::Cancel},
        {false, cancel, S::Ready, false, F::Cancel},
        {false, none, S::Initializing, true, F::Wave},
        {false, none, S::Recording, false, F::Wave},
        {false, none, S::Recording, true, F::Realtime},
        {false, none, S::Processing, true, F::Wave}, // live text goes when recording stops
        {false, none, S::Ready, true, F::Ready},
        {false, none, S::Printing, false, F::Print},
        {false, none, S::Complete, false, F::Print},
        {false, modeSwitch, S::Ready, false, F::Ready}, // only the view's own flag shows the switcher
    };
    for (const FaceCase& c : cases) {
        EXPECT_EQ(RecordingViewController::faceFor({c.switcher, c.display, c.state, c.realtimeMode}), c.face)
            << "switcher " << c.switcher << " display " << int(c.display) << " state " << int(c.state);
    }
    // A true first argument outweighs even Recording. With false, Processing still counts as
    // active and Printing no longer does.
    EXPECT_FALSE(RecordingViewController::isDictationActive(true, S::Recording));
    EXPECT_TRUE(RecordingViewController::isDictationActive(false, S::Processing));
    EXPECT_FALSE(RecordingViewController::isDictationActive(false, S::Printing));
}

TEST(WaveBars, SineValuesByState)
{
    // Initializing: sin * 10 + 10 in [0, 20]; elsewhere sin * 15 + 25 in [10, 40].
    const QList<int> init = WaveModel::barValues(S::Initializing, {}, 8, 50, 0);
    const QList<int> ready = WaveModel::barValues(S::Ready, {}, 8, 50, 0);
    // The sizes are asserted, not merely expected, because the loop below indexes both lists up to
    // 7.
    ASSERT_EQ(init.size(), 8);
    ASSERT_EQ(ready.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // Two full sine periods span the row. With 8 bars the step is pi/2, so bar 1 is at the
        // crest (20 and 40) and bar 3 in the trough (0 and 10). The expected value is cut by int()
        // too, because a sine a hair below zero gives 9 instead of 10 and both sides must agree on
        // that.
        const double s = std::sin(i * 4 * kPi / 8);
        EXPECT_EQ(init[i], int(s * 10 + 10)) << i;
        EXPECT_EQ(ready[i], int(s * 15 + 25)) << i;
    }
    // No bars asked for gives an empty list.
    EXPECT_TRUE(WaveModel::barValues(S::Processing, {}, 0, 50, 0).isEmpty());
    // Truncation toward zero, capped at the wave height.
    EXPECT_EQ(WaveModel::barValues(S::Ready, {}, 4, 30, kPi / 2), (QList<int>{30, 10, 30, 10}));
}

// While recording, the heights come from the levels instead of the sine. Five levels give five
// bars although 100 were allowed, so the list is not padded; 40 doubles to 80 and is cut to 50.
TEST(WaveBars, LevelsWhileRecording)
{
    // Doubled, capped at the height, the last waveCount kept.
    EXPECT_EQ(WaveModel::barValues(S::Recording, {0, 1, 2, 10, 40}, 100, 50, 0), (QList<int>{0, 2, 4, 20, 50}));
    // Without levels there are no bars either, and no sine takes their place.
    EXPECT_TRUE(WaveModel::barValues(S::Recording, {}, 100, 50, 0).isEmpty());
    QList<int> hundred;
    for (int i = 0; i < 100; ++i)
        hundred << i % 20;
    // Indexes 60 to 99 remain. Their ends hold 60 % 20 = 0 and 99 % 20 = 19, so the bars run from
    // 0 to 38, below the cap of 50.
    const QList<int> last40 = WaveModel::barValues(S::Recording, hundred, 40, 50, 0);
    ASSERT_EQ(last40.size(), 40);
    EXPECT_EQ(last40.first(), int(hundred[60] * 2));
    EXPECT_EQ(last40.last(), int(hundred[99] * 2));
}

TEST(WaveBars, HeightsAndHighlight)
{
    // The arguments are bar index, value, bar count and wave height. Larger values are scaled by
    // half a sine over the row, sin(pi * index / count), which tapers the ends. Small values skip
    // that scaling: bar 0 keeps 2 points here, while a value of 40 at the same place gives 0.
    EXPECT_EQ(WaveModel::barHeight(0, 2, 100, 50), 2); // below 3: 2 points
    EXPECT_EQ(WaveModel::barHeight(50, 0, 100, 50), 2);
    EXPECT_EQ(WaveModel::barHeight(0, 40, 100, 50), 0); // the hump starts at 0
    EXPECT_DOUBLE_EQ(WaveModel::barHeight(50, 4, 100, 50), 4); // sin(pi/2) * 4
    EXPECT_DOUBLE_EQ(WaveModel::barHeight(25, 4, 100, 50), std::sin(kPi / 4) * 4);
    EXPECT_DOUBLE_EQ(WaveModel::barHeight(50, 80, 100, 50), 50); // limited to the height

    // Opacity: h / waveHeight + 0.2 (+0.5 inside the progress while processing), at least 0.3.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(10, 0, 50, S::Ready, 100, false), 0.3);
    // 25 / 50 + 0.2 = 0.7.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(10, 25, 50, S::Ready, 100, false), 0.7);
    // Bar 10 lies inside a progress of 11 and gets 0.5 more. The sum of 1.2 is returned as it is,
    // not cut to 1.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(10, 25, 50, S::Processing, 11, false), 1.2);
    // The bar whose index equals the progress is outside it.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(11, 25, 50, S::Processing, 11, false), 0.7);
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(10, 25, 50, S::Printing, 100, false), 0.7); // no highlight
    // A progress of 0 highlights nothing, not even bar 0.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(0, 25, 50, S::Processing, 0, false), 0.7);
    // Minimised: progress / 3, so 100 covers 33 bars.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(32, 25, 50, S::Processing, 100, true), 1.2);
    // The division is a whole-number one: 100 / 3 is 33, so bar 32 is the last one lit. With 33.3
    // bar 33 would be lit as well.
    EXPECT_DOUBLE_EQ(WaveModel::barOpacity(33, 25, 50, S::Processing, 100, true), 0.7);
}

TEST(WaveBars, PhaseMovesOnlyWhileLoadingOrTranscribing)
{
    // One step is pi / 30, so a full turn takes 60 steps.
    EXPECT_DOUBLE_EQ(WaveModel::advancedPhase(1.0, S::Initializing), 1.0 + kPi / 30);
    EXPECT_DOUBLE_EQ(WaveModel::advancedPhase(1.0, S::Processing), 1.0 + kPi / 30);
    for (S still : {S::Ready, S::Recording, S::Printing, S::Complete})
        EXPECT_DOUBLE_EQ(WaveModel::advancedPhase(1.0, still), 1.0);
    // Past 2 pi the phase wraps: 6.2 + 0.1047 = 6.3047, less 6.2832 leaves 0.0215. The subtraction
    // costs some last digits, hence a tolerance instead of EXPECT_DOUBLE_EQ.
    EXPECT_NEAR(WaveModel::advancedPhase(6.2, S::Processing), 6.2 + kPi / 30 - 2 * kPi, 1e-12);
    EXPECT_NEAR(WaveModel::advancedPhase(6.2, S::Processing), 0.0215, 1e-4);

    WaveModel wave;
    wave.setState(S::Processing);
    EXPECT_TRUE(wave.animating());
    wave.setState(S::Ready);
    EXPECT_FALSE(wave.animating()); // no ticks where nothing moves
    wave.setPhase(2.0);
    wave.setState(S::Initializing);
    // The tick is made by hand and no event loop runs in this test, so the phase moves by exactly
    // one step.
    wave.tick();
    EXPECT_DOUBLE_EQ(wave.phase(), 2.0 + kPi / 30); // resumes where it stood
    EXPECT_EQ(wave.barHeights().size(), 100);
}

TEST(WaveBars, LevelBuffersWithinAFrameGiveOneChange)
{
    WaveModel wave;
    wave.setState(S::Recording);
    // The spy is created after setState(), so a change reported by that call is not counted.
    QSignalSpy changes(&wave, &WaveModel::barsChanged);
    for (int buffer = 1; buffer <= 4; ++buffer)
        wave.setLevels(QList<int>(100, buffer));
    // The event loop has not run since the four calls, so the change for them is still pending.
    EXPECT_EQ(changes.size(), 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return changes.size() > 0; }, std::chrono::seconds(1)));
    // Three more frames pass so that a late second signal would show up in the count.
    testsupport::spin(std::chrono::milliseconds(3 * WaveModel::frameIntervalMs()));
    EXPECT_EQ(changes.size(), 1);
    // The last buffer held 4 in each place, and doubling gives 8.
    EXPECT_EQ(WaveModel::barValues(S::Recording, wave.levels(), 100, 50, 0).first(), 8) << "the last buffer wins";
    // A change of state applies at once, with the levels waiting for the frame.
    wave.setLevels(QList<int>(100, 20));
    wave.setState(S::Processing);
    // Read without running the event loop: the second change can come only from setState() itself.
    EXPECT_EQ(changes.size(), 2);
}

// One model walks through all rows, so each row also tests the step from the row before. From row
// 1 to 2 and from 3 to 4 only the visibility changes, from 4 to 5 only the state; either setter
// alone must start or stop the animation.
TEST(WaveBars, PhaseTimerRunsOnlyWhileShownAndMoving)
{
    struct Case {
        S state;
        bool shown;
        bool running;
    };
    const Case cases[] = {{S::Processing, true, true},   {S::Processing, false, false}, {S::Initializing, false, false},
                          {S::Initializing, true, true}, {S::Recording, true, false},   {S::Ready, false, false}};
    WaveModel wave;
    for (const Case& c : cases) {
        wave.setState(c.state);
        wave.setShown(c.shown);
        EXPECT_EQ(wave.animating(), c.running) << int(c.state) << " shown " << c.shown;
    }
}

TEST(WaveBars, OpacityFadesInOutOverTwoHundredMilliseconds)
{
    EXPECT_DOUBLE_EQ(WaveBars::fadedOpacity(0.2, 1.0, 0), 0.2);
    EXPECT_DOUBLE_EQ(WaveBars::fadedOpacity(0.2, 1.0, 100), 0.6);
    // A quarter of the 200 ms has passed. The eased share is 2 * 0.25 * 0.25 = 0.125, which gives
    // 0.3, where a straight line would give 0.4.
    EXPECT_DOUBLE_EQ(WaveBars::fadedOpacity(0.2, 1.0, 50), 0.2 + 0.8 * 0.125);
    EXPECT_DOUBLE_EQ(WaveBars::fadedOpacity(0.2, 1.0, 200), 1.0);
    // Long after the end the target value holds, and fading down works like fading up.
    EXPECT_DOUBLE_EQ(WaveBars::fadedOpacity(1.0, 0.3, 10000), 0.3);
}

TEST(ModeSwitcher, NavigationWrapsAndSubmitChoosesHighlight)
{
    uitest::RecordingFixture f;
    ModeSwitcherController switcher;
    switcher.setModes(f.modes.modeList());
    QSignalSpy selected(&switcher, &ModeSwitcherController::selected);
    // Activation puts the highlight on the first row.
    switcher.setActive(true);
    EXPECT_EQ(switcher.hoverIndex(), 0);
    EXPECT_TRUE(switcher.hoverStates().value("a-notes").toBool());
    // Up from row 0 wraps to the last of the three rows, and down from there returns to 0.
    emit Notifications::hub().navigateUp();
    EXPECT_EQ(switcher.hoverIndex(), 2);
    emit Notifications::hub().navigateDown();
    EXPECT_EQ(switcher.hoverIndex(), 0);
    emit Notifications::hub().navigateDown();
    EXPECT_EQ(switcher.hoverStates().value("b-mail").toBool(), true);
    EXPECT_EQ(switcher.hoverStates().value("a-notes").toBool(), false);
    // The pointer over row 3 leaves the keyboard highlight where it is.
    switcher.setRowHovered("c-chat", true);
    emit Notifications::hub().actionSubmit();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), "b-mail");

    // A list that shrank under the highlight: Return chooses nothing.
    emit Notifications::hub().navigateDown(); // index 2
    // setModes() is not called again: the switcher has to notice the shorter list by itself. Its
    // highlight stays at 2, where there is no mode left to choose.
    f.keepModes(1);
    emit Notifications::hub().actionSubmit();
    EXPECT_EQ(selected.count(), 1);
    emit Notifications::hub().navigateDown(); // stale index comes back into the list
    EXPECT_EQ(switcher.hoverIndex(), 0);

    switcher.setActive(false);
    // Once inactive, the switcher ignores the hub's submit.
    emit Notifications::hub().actionSubmit();
    EXPECT_EQ(selected.count(), 1);
}

TEST(ModeSwitcher, DigitKeysOfTheMainRow)
{
    // The digit is optional because 0 is a real result, that of Alt+0; an empty value means that
    // the key is no digit of the main row.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scanCode;
        std::optional<int> digit;
    };
    // With scan code 0 the key itself names the digit. Where the layout puts another character on
    // the key, the scan code decides: 10 gives 1 and 11 gives 2. The keypad's 2 is refused
    // although its key is Key_2.
    const Case cases[] = {
        {Qt::Key_1, Qt::AltModifier, 0, 1},
        {Qt::Key_0, Qt::AltModifier, 0, 0},
        {Qt::Key_Eacute, Qt::AltModifier, 11, 2}, // the "2" key of a French layout
        {Qt::Key_Ampersand, Qt::AltModifier, 10, 1},
        {Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, 88, std::nullopt},
        {Qt::Key_A, Qt::AltModifier, 38, std::nullopt},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.scanCode, 0, 0);
        EXPECT_EQ(ModeSwitcherController::digitOf(event), c.digit) << c.key;
    }
    uitest::RecordingFixture f;
    ModeSwitcherController switcher;
    switcher.setModes(f.modes.modeList());
    QSignalSpy selected(&switcher, &ModeSwitcherController::selected);
    // Digits count modes from 1, so 3 selects the third one. handleKeyPress() is called directly
    // here, without setActive(true) before it.
    QKeyEvent altShift3(QEvent::KeyPress, Qt::Key_3, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(switcher.handleKeyPress(altShift3)); // other modifiers with Alt do not matter
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), "c-chat");
}

TEST(RecordingController, ModeChoiceStartsRecordingOnlyWhenNotRecording)
{
    for (S state : {S::Ready, S::Recording, S::Complete}) {
        // A new fixture for each state lets the toggle count start at 0.
        uitest::RecordingFixture f;
        f.dictation.setCurrentState(state);
        f.controller.setShowModeSwitchView(true);
        f.controller.handleModeSelection("b-mail");
        uitest::settle(20);
        EXPECT_EQ(f.modes.activeModeKey(), "b-mail");
        // While recording, the choice just switches the active mode; in the other two states it
        // also toggles dictation once. In all three the switcher closes.
        EXPECT_EQ(f.toggles, state == S::Recording ? 0 : 1) << int(state);
        EXPECT_FALSE(f.controller.showModeSwitchView());
    }
}

TEST(RecordingController, ModeChangeShowSetsTheSwitcher)
{
    uitest::RecordingFixture f;
    emit Notifications::hub().modeChangeShow(true);
    EXPECT_FALSE(f.controller.showModeSwitchView()); // applied on the next turn
    uitest::settle(10);
    EXPECT_TRUE(f.controller.showModeSwitchView());
    emit Notifications::hub().modeChangeShow(false);
    uitest::settle(10);
    EXPECT_FALSE(f.controller.showModeSwitchView());
}

TEST(RecordingController, CancelQuestionAnswers)
{
    uitest::RecordingFixture f;
    QStringList posted;
    // The connections hang on this object. It is declared after the list, so it is destroyed first
    // and no lambda can write to a list that is gone.
    QObject context;
    QObject::connect(&Notifications::hub(), &Notifications::cancelRecording, &context,
                     [&] { posted << "cancelRecording"; });
    QObject::connect(&Notifications::hub(), &Notifications::continueRecording, &context,
                     [&] { posted << "continueRecording"; });
    f.dictation.setCurrentState(S::Recording);

    emit Notifications::hub().actionSubmit(); // not asking: Return does nothing here
    EXPECT_FALSE(posted.contains("cancelRecording"));

    f.appState.setWindowDisplayState(DisplayState::CancelRecording);
    ASSERT_EQ(f.controller.viewState(), F::Cancel);
    // With the question up, submit counts as a yes, and answerYes() below posts the same signal
    // once more.
    emit Notifications::hub().actionSubmit();
    EXPECT_EQ(posted.count("cancelRecording"), 1);
    f.controller.answerYes();
    EXPECT_EQ(posted.count("cancelRecording"), 2);
    // No clears the display state as well as posting. The dictation is still Recording, so the
    // face falls back to Wave.
    f.controller.answerNo();
    EXPECT_EQ(f.appState.windowDisplayState(), DisplayState::None);
    EXPECT_EQ(posted.count("continueRecording"), 1);
    EXPECT_EQ(f.controller.viewState(), F::Wave);
}

TEST(RecordingController, HtmlHeightResetsOnAppearAndRecordingStart)
{
    uitest::RecordingFixture f;
    // With this flag set, appeared() opens the switcher besides resetting the height.
    f.controller.showChangeMode = true;
    f.controller.setHtmlViewHeight(300);
    f.controller.appeared();
    EXPECT_EQ(f.controller.htmlViewHeight(), 0);
    EXPECT_TRUE(f.controller.showModeSwitchView());
    f.controller.setHtmlViewHeight(250);
    // The reset is expected at once, with no settle() in between, unlike the change made by
    // modeChangeShow.
    emit Notifications::hub().recordingStarted();
    EXPECT_EQ(f.controller.htmlViewHeight(), 0);
}

TEST(RecordingFormatting, StatusTextsIconsAndSizes)
{
    struct Row {
        S state;
        const char* icon;
        const char* text;
    };
    // Printing shares its icon and text with Processing, so the user sees one working phase.
    const Row rows[] = {
        {S::Initializing, "IconLoading", "Starting up"}, {S::Ready, "Icon", "Ready"},
        {S::Recording, "IconRecording", "Recording"},    {S::Processing, "IconWorking", "Processing"},
        {S::Printing, "IconWorking", "Processing"},      {S::Complete, "IconComplete", "Done"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(RecordingFormat::statusIcon(r.state), QLatin1String(r.icon));
        EXPECT_EQ(RecordingFormat::statusText(r.state), QLatin1String(r.text));
    }
    EXPECT_EQ(RecordingFormat::progressText(42), "42%");
    // An alpha of 0 means that no dot is visible.
    EXPECT_EQ(RecordingFormat::dotColor(S::Ready).alpha(), 0);
    EXPECT_EQ(RecordingFormat::dotColor(S::Complete).alpha(), 0);
    EXPECT_EQ(RecordingFormat::dotColor(S::Recording), QColor(0xff, 0x3b, 0x30));

    // Two and three rows fit 45 points a row plus 20. One row would come to 65 by that and gets
    // 100 instead.
    EXPECT_EQ(RecordingFormat::modeSwitchHeight(1), 100);
    EXPECT_EQ(RecordingFormat::modeSwitchHeight(2), 110);
    EXPECT_EQ(RecordingFormat::modeSwitchHeight(3), 155);
    // Each chunk adds 150 points, up to three chunks; 7 still gives 450.
    const int chunks[][2] = {{0, 0}, {1, 150}, {2, 300}, {3, 450}, {7, 450}};
    for (const auto& c : chunks)
        EXPECT_EQ(RecordingFormat::realtimeHeight(c[0]), c[1]);
    // The height is held between 40 and 600, and the flag lowers the upper limit to 200.
    EXPECT_EQ(RecordingFormat::htmlDisplayHeight(0, false), 40);
    EXPECT_EQ(RecordingFormat::htmlDisplayHeight(1000, false), 600);
    EXPECT_EQ(RecordingFormat::htmlDisplayHeight(1000, true), 200);
}

TEST(FrontApplication, DomainBeforeNameAndIconKeptWhenMissing)
{
    FrontApplicationViewModel app;
    const auto front = [](const QString& name, std::optional<QString> url, std::optional<QString> domain) {
        FrontApplication app;
        app.name = name;
        app.url = std::move(url);
        app.domain = std::move(domain);
        return app;
    };
    std::optional<FrontApplication> info = front("Browser", "https://www.example.com/a", "example.com");
    std::optional<QUrl> icon = QUrl("image://theme/browser");
    // Both lambdas capture by reference, so assigning to info or icon changes what the next
    // refresh() reads.
    app.setProviders([&] { return info; }, [&] { return icon; });
    app.refresh();
    EXPECT_EQ(app.activeAppName(), "example.com");
    EXPECT_EQ(app.activeAppIcon(), QUrl("image://theme/browser"));
    info = front("Editor", std::nullopt, std::nullopt);
    // With no new icon the previous one stays, as the checks further down show.
    icon.reset();
    app.refresh();
    EXPECT_EQ(app.activeAppName(), "Editor");
    // The domain is present but empty, and that must count as missing, or the name shown would be
    // blank.
    info = front("Browser", "file:///tmp/page.html", ""); // a page without a host
    app.refresh();
    EXPECT_EQ(app.activeAppName(), "Browser");
    EXPECT_EQ(app.activeAppIcon(), QUrl("image://theme/browser"));
    // With no front application the name is cleared, while the icon still stays.
    info.reset();
    app.refresh();
    EXPECT_EQ(app.activeAppName(), "");
    EXPECT_EQ(app.activeAppIcon(), QUrl("image://theme/browser"));
}

} // namespace
