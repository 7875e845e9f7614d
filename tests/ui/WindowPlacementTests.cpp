// Normal windows on a real X11 desktop with a window manager: the frame the window manager
// draws around them fits the work area, and a second window does not open over the first.

#include "app/DesktopWindows.h"
#include "app/RecordingWindowBinding.h"
#include "support/TestSupport.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingPlacement.h"
#include "ui/recording/RecordingQml.h"
#include "UiTestSupport.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using testsupport::waitFor;

// Table test of the placement rule without any window. The expected rectangles are the content
// without decorations: a free centred window of width 750 starts at (1280 - 750) / 2 = 265, and
// under a 21-high title bar with a 5-high border it gets 800 - 21 - 5 = 774 of height.
TEST(NormalWindowFrame, DecorationsAndOpenWindowsShapeTheFrame)
{
    const QRect area(0, 0, 1280, 800);
    // QMargins takes left, top, right, bottom, so the title bar is the 21 and the lower border the
    // 5.
    const QMargins openbox(1, 21, 1, 5);
    struct Case {
        std::optional<QRect> saved;
        QMargins margins;
        // Top-left corners of the windows already open; their sizes play no part in the rule.
        QList<QPoint> occupied;
        QRect expected;
    };
    // The saved frame at (700, 400) is pulled back until its decorated edges meet the area: x =
    // 1280 - 700 - 1 = 579 and y = 800 - 500 - 5 = 295. Stepping off an occupied corner adds 32
    // both ways, so two occupied corners in a row lead from 100 through 132 to 164. From (680,
    // 400) a step would end at 1312 by 832, outside the area.
    const Case cases[] = {
        // As tall as the area less the title bar and the border, the title bar at the top.
        {std::nullopt, openbox, {}, QRect(265, 21, 750, 774)},
        {std::nullopt, {}, {}, QRect(265, 0, 750, 800)},
        // A saved frame reaching above the top comes down under the title bar.
        {QRect(100, 0, 700, 500), openbox, {}, QRect(100, 21, 700, 500)},
        {QRect(700, 400, 700, 500), openbox, {}, QRect(579, 295, 700, 500)},
        // A window over another steps down and right, as often as needed.
        {QRect(100, 100, 600, 400), {}, {QPoint(100, 100)}, QRect(132, 132, 600, 400)},
        {QRect(100, 100, 600, 400), {}, {QPoint(100, 100), QPoint(132, 132)}, QRect(164, 164, 600, 400)},
        {QRect(100, 100, 600, 400), {}, {QPoint(200, 200)}, QRect(100, 100, 600, 400)},
        // At the bottom right there is no room to step: it stays.
        {QRect(680, 400, 600, 400), {}, {QPoint(680, 400)}, QRect(680, 400, 600, 400)},
    };
    // The message prints -1 for the saved top when the row has no saved frame.
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::normalWindowFrame(c.saved, area, c.margins, c.occupied), c.expected)
            << "saved " << (c.saved ? c.saved->y() : -1) << ", " << c.occupied.size() << " occupied";
}

namespace {

// Checks with EXPECT rather than ASSERT because the function returns a value, and a fatal
// assertion can only return from a void function. The caller therefore gets the window even when
// the wait ran out.
std::unique_ptr<NormalWindow> showNormalWindow(QQmlEngine& engine, const QString& name)
{
    auto window = std::make_unique<NormalWindow>(&engine, name, nullptr);
    window->setTitle(name);
    window->show();
    // Exposure alone is not enough. Until the window manager reports its margins, the frame
    // geometry equals the bare content, and a later check that the frame fits could pass without
    // the title bar being counted.
    EXPECT_TRUE(waitFor([&] { return window->isExposed() && !window->frameMargins().isNull(); }, 5s))
        << "the window manager frames the window";
    return window;
}

// Uses the frame geometry, which includes the decorations. A frame that touches the edge of the
// area from inside still counts as contained.
bool frameFits(const QWindow& window, const QRect& area)
{
    return area.contains(window.frameGeometry());
}

} // namespace

// Opens Settings, then History while Settings is still up, then a third window whose saved frame
// was put into the defaults beforehand. The windows share one engine, and each goes through
// showNormalWindow, so its decorations are known before it is measured.
TEST(NormalWindowOnTheDesktop, TheTitleBarStaysOnTheScreenAndASecondWindowOpensBeside)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on the session's X display";
    // Saved frames live in the user defaults, so they are cleared before the first window is made;
    // a frame left by another test would decide the position here.
    testsupport::resetUserDefaults();
    QQmlEngine engine;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    const auto settings = showNormalWindow(engine, QStringLiteral("Settings"));
    // Polled rather than read once, since the window manager applies moves and sizes
    // asynchronously.
    EXPECT_TRUE(waitFor([&] { return frameFits(*settings, area); }, 5s))
        << "frame " << settings->frameGeometry().y() << "+" << settings->frameGeometry().height() << " in "
        << area.height();
    // Keeps the check above meaningful: an undecorated window would fit the area without proving
    // anything about the title bar.
    EXPECT_GT(settings->frameMargins().top(), 0) << "the title bar is part of the frame";

    const auto history = showNormalWindow(engine, QStringLiteral("History"));
    EXPECT_TRUE(waitFor([&] { return frameFits(*history, area); }, 5s));
    EXPECT_NE(history->position(), settings->position()) << "History does not open exactly over Settings";

    // A frame saved too high, from before the window manager's title bar was counted.
    history->close();
    // Stored before the window is made, under the same name the window is given. With its content
    // at y = 0, a title bar would lie wholly above the top of the screen.
    UserDefaults::current().setValue(NormalWindow::frameKey(QStringLiteral("Download model")), QRect(40, 0, 600, 800));
    const auto download = showNormalWindow(engine, QStringLiteral("Download model"));
    EXPECT_TRUE(waitFor([&] { return frameFits(*download, area); }, 5s))
        << "frame top " << download->frameGeometry().y();
}

// The recording frame goes to the bottom of the area, centred, and the other frame rises just
// enough to leave a gap. In the first row 800 - 126 = 674 is the new top, and the other moves from
// 114 to 674 - 12 - 572 = 90.
TEST(RecordingBesideAnotherWindow, TheRecordingWindowGoesBelowAndTheOtherMovesUpAsFarAsNeeded)
{
    const QRect area(0, 0, 1280, 800);
    // Centring the 552 x 572 frame gives (1280 - 552) / 2 = 364 and (800 - 572) / 2 = 114.
    const QRect onboarding(364, 114, 552, 572); // 550 x 546 centred, with openbox's frame
    struct Case {
        const char* what;
        QRect recording;
        QRect other;
        QPoint expectedRecording;
        QPoint expectedOther;
    };
    // Frames that are apart and on the screen keep their places. The other window is not pushed
    // above the top: at 760 high it stays at y = 0, although the recording window at 674 still
    // covers its lower part. A recording frame reaching past the right edge is placed anew even
    // when it overlaps nothing.
    const Case cases[] = {
        {"centred over it", QRect(340, 337, 600, 126), onboarding, QPoint(340, 674), QPoint(364, 90)},
        {"clear of it already", QRect(20, 20, 200, 80), onboarding, QPoint(20, 20), QPoint(364, 114)},
        {"the other high enough", QRect(340, 250, 600, 126), QRect(364, 0, 552, 300), QPoint(340, 674), QPoint(364, 0)},
        {"the other too tall to clear", QRect(340, 337, 600, 126), QRect(364, 0, 552, 760), QPoint(340, 674),
         QPoint(364, 0)},
        {"off the screen", QRect(1200, 337, 600, 126), QRect(0, 0, 100, 100), QPoint(340, 674), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        // Only the corners come back; the sizes of both frames stay as they were passed in.
        const RecordingPlacement::Frames frames = RecordingPlacement::clearOf(c.recording, c.other, area);
        EXPECT_EQ(frames.recording, c.expectedRecording) << c.what;
        EXPECT_EQ(frames.other, c.expectedOther) << c.what;
    }
}

namespace {

// The onboarding window on a plain page, and the recording window presented beside it.
struct OnboardingAndRecording {
    // Declared first and so destroyed last: the page file outlives the windows that load it.
    testsupport::TempFolder folder;
    sayloft::app::DesktopWindows windows;
    // The Sources are left at their defaults; a test that needs the window to grow resizes it
    // directly.
    sayloft::app::RecordingWindowBinding binding{sayloft::app::RecordingWindowBinding::Sources{}};
    // Plain pointers that own nothing. Both are null until show() has filled them, so clear() and
    // frames() may only be called after it succeeded.
    QQuickWindow* onboarding = nullptr;
    RecordingWindow* recording = nullptr;

    // Shows both, the page pageHeight tall; returns once both are exposed.
    void show(int pageHeight)
    {
        // A failed ASSERT leaves only this function, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE before they use the two pointers.
        const QString page = QDir(folder.path()).filePath(QStringLiteral("Page.qml"));
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("import QtQuick\nRectangle { implicitWidth: 550; implicitHeight: %1; color: \"white\" }\n")
                .arg(pageHeight)
                .toUtf8());
        // Closing flushes the text to disk before the view loads the page from its URL.
        file.close();
        windows.setOnboardingView(QmlContent::file(QUrl::fromLocalFile(page)));
        windows.setRecordingWindow(&binding);
        windows.showOnboarding();
        onboarding = windows.onboardingWindow();
        ASSERT_TRUE(onboarding);
        // The recording window is presented only once the onboarding window has its decorations; a
        // page 546 high is by then a frame of 572 under openbox.
        ASSERT_TRUE(waitFor([&] { return onboarding->isExposed() && !onboarding->frameMargins().isNull(); }, 5s));

        windows.presentRecordingView(false);
        recording = binding.existingWindow();
        ASSERT_TRUE(recording);
        // Margins are not awaited here, so the recording window may just as well be undecorated.
        ASSERT_TRUE(waitFor([&] { return recording->isExposed(); }, 5s));
    }

    // Neither frame covers the other, and both are on the screen.
    bool clear() const
    {
        // Containment is tested as well as overlap, since pushing one window off the screen would
        // also keep the two apart. Frames that merely touch do not intersect.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return !recording->frameGeometry().intersects(onboarding->frameGeometry())
            && area.contains(recording->frameGeometry()) && area.contains(onboarding->frameGeometry());
    }

    // Streamed behind a failed check, so it is evaluated only on failure and shows the frames as
    // they stood when the wait ended.
    testing::Message frames() const
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect r = recording->frameGeometry();
        const QRect o = onboarding->frameGeometry();
        return testing::Message() << "recording " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                  << ", onboarding " << o.x() << "," << o.y() << " " << o.width() << "x" << o.height()
                                  << " in " << area.width() << "x" << area.height();
    }
};

} // namespace

TEST(RecordingBesideAnotherWindow, DuringTheOnboardingBothFramesAreClearOfEachOtherOnTheDesktop)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on the session's X display";
    testsupport::resetUserDefaults();
    OnboardingAndRecording desktop;
    // As tall as the onboarding's first-dictation page.
    ASSERT_NO_FATAL_FAILURE(desktop.show(546));
    // The windows may still be moving after exposure, so the condition is polled until both have
    // settled.
    EXPECT_TRUE(waitFor([&] { return desktop.clear(); }, 5s)) << desktop.frames();
    desktop.recording->hide();
}

// Each round builds a fresh window, takes its frame while processing as the baseline, delivers a
// result and compares the grown frame with that baseline.
TEST(RecordingWindowOnTheDesktop, TheResultGrowsTheWindowFromThePlaceItHadOrRisesOnlyToStayOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on the session's X display";
    const QString longText
        = QStringLiteral("A longer result that wraps over several lines of the result view. ").repeated(12);
    // The origin is where the window is first put. From y = 300 an 800-high screen leaves 500 for
    // growth, from 650 only 150, so the last pair is the one meant to make the window rise.
    for (const auto& [text, origin] : {std::pair{QStringLiteral("Short."), QPoint(340, 300)},
                                       std::pair{longText, QPoint(340, 300)}, std::pair{longText, QPoint(340, 650)}}) {
        SCOPED_TRACE(testing::Message() << text.size() << " characters at " << origin.y());
        testsupport::resetUserDefaults();
        // The engine and the fixture are declared before the window, so the window, which uses
        // both, is destroyed first.
        auto engine = uitest::makeEngine();
        uitest::RecordingFixture fixture;
        std::unique_ptr<RecordingWindow> window(
            RecordingQml::makeRecordingWindow(*engine, &fixture.controller, origin));
        ASSERT_TRUE(waitFor([&] { return window->isExposed(); }, 5s));
        fixture.dictation.setCurrentState(RecordingState::Recording);
        fixture.dictation.setCurrentState(RecordingState::Processing);
        // Lets the resize that belongs to processing finish; otherwise it could be taken for the
        // growth caused by the result.
        uitest::settle(100);
        const QRect processing = window->frameGeometry();
        fixture.dictation.setResultText(text);
        fixture.dictation.setCurrentState(RecordingState::Complete);
        // The height stays at 0 until the result's HTML has been laid out, and the long limit
        // leaves time for that.
        ASSERT_TRUE(waitFor([&] { return fixture.controller.htmlViewHeight() > 0; }, 30s));
        EXPECT_TRUE(waitFor([&] { return window->frameGeometry().height() != processing.height(); }, 5s));
        // The first height change need not be the last, so the final frame is read only after a
        // pause.
        uitest::settle(300);
        const QRect done = window->frameGeometry();
        // Where the grown frame fits below, its top-left stays; else it rises only as far as
        // the bottom of the screen requires.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Worked out by hand because QRect::bottom() is one less than y + height.
        const int bottom = area.y() + area.height();
        // With the bottom at 800 and a grown height of 420, a window at 300 stays, as 800 - 420 =
        // 380 lies lower, while one at 650 rises to 380.
        const QPoint expected(processing.x(), std::min(processing.y(), bottom - done.height()));
        EXPECT_EQ(done.topLeft(), expected) << "processing " << processing.x() << "," << processing.y() << " "
                                            << processing.width() << "x" << processing.height() << "; done " << done.x()
                                            << "," << done.y() << " " << done.width() << "x" << done.height();
        EXPECT_EQ(done.width(), processing.width());
    }
}

TEST(RecordingBesideTheOnboarding, BelowWhereTheAreaIsHighEnoughElseSideBySide)
{
    const QRect area(0, 24, 1280, 776); // below a 24-point panel
    const QRect firstDictation(364, 138, 552, 572);
    const QRect tallest(364, 14, 552, 772); // 550 x 746 with openbox's frame
    struct Case {
        const char* what;
        QRect recording;
        QRect onboarding;
        QPoint expectedRecording;
        QPoint expectedOnboarding;
    };
    // Below needs both heights and the 12 gap to fit into 776: 126 + 12 + 572 = 710 does, 420 + 12
    // + 572 = 1004 does not. Side by side, the pair is centred: (1280 - 552 - 12 - 600) / 2 = 58
    // for the onboarding and 58 + 552 + 12 = 622 for the recording, each keeping its height on the
    // screen unless it leaves the area, as the tall page does by going from 14 to 24.
    const Case cases[] = {
        {"clear already", QRect(20, 30, 200, 80), firstDictation, QPoint(20, 30), QPoint(364, 138)},
        {"below, the page moved up", QRect(340, 337, 600, 126), firstDictation, QPoint(340, 674), QPoint(364, 90)},
        {"grown too tall for below: side by side", QRect(340, 380, 600, 420), firstDictation, QPoint(622, 380),
         QPoint(58, 138)},
        {"a tall page: side by side", QRect(340, 337, 600, 126), tallest, QPoint(622, 337), QPoint(58, 24)},
        {"too wide for side by side: below", QRect(340, 337, 800, 126), tallest, QPoint(240, 674), QPoint(364, 24)},
    };
    for (const Case& c : cases) {
        const auto frames = sayloft::app::DesktopWindows::clearOfOnboarding(c.recording, c.onboarding, area);
        EXPECT_EQ(frames.recording, c.expectedRecording) << c.what;
        EXPECT_EQ(frames.onboarding, c.expectedOnboarding) << c.what;
        // Clearance can be demanded only where the two fit side by side. The last row needs 800 +
        // 552 + 12 = 1364 of 1280, so its frames overlap and only their positions are checked.
        if (c.recording.width() + c.onboarding.width() + RecordingPlacement::kGap <= area.width()) {
            const QRect recording(frames.recording, c.recording.size()),
                onboarding(frames.onboarding, c.onboarding.size());
            EXPECT_FALSE(recording.intersects(onboarding)) << c.what;
            EXPECT_TRUE(area.contains(recording) && area.contains(onboarding)) << c.what;
        }
    }
}

// On the desktop, with the onboarding at its tallest page (the windows start side by side)
// and at the first-dictation page (the recording window starts below it), the recording
// window opens clear of it and stays clear when it grows with its result.
TEST(RecordingBesideTheOnboarding, OnTheDesktopTheWindowsStayClearWhileTheRecordingWindowGrows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on the session's X display";
    for (const int pageHeight : {746, 546}) {
        SCOPED_TRACE(testing::Message() << "a page " << pageHeight << " high");
        testsupport::resetUserDefaults();
        OnboardingAndRecording desktop;
        // Stops here when show() failed, since the pointers read next would still be null.
        ASSERT_NO_FATAL_FAILURE(desktop.show(pageHeight));
        RecordingWindow* recording = desktop.recording;
        EXPECT_TRUE(waitFor([&] { return desktop.clear(); }, 5s)) << desktop.frames();
        // The result arrives: the window grows, as it does with a long text.
        recording->resize(recording->width(), 420);
        // Both conditions sit in one wait: clear() alone could be true of the old, smaller frame
        // before the resize has arrived. For the 546 page the grown window no longer fits below on
        // an 800-high screen, so it has to change sides as well.
        EXPECT_TRUE(waitFor([&] { return recording->height() == 420 && desktop.clear(); }, 5s)) << desktop.frames();
        recording->hide();
    }
}
