// Kit logic without QML: window placement, host names, assets, link policy, the HTML
// view's update schedule and page.
#include "UiTestSupport.h"

#include "settings/UserDefaults.h"
#include "support/TestSupport.h"
#include "ui/kit/Assets.h"
#include "ui/kit/HTMLViewController.h"
#include "ui/kit/ShortcutText.h"
#include "ui/kit/TextUtilities.h"
#include "ui/kit/UrlOpener.h"
#include "ui/kit/Windows.h"

#include <QFile>
#include <QSet>
#include <QJSEngine>
#include <QMap>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Checks the visibility rule at its exact limits, where a frame that only touches an edge is still
// inside.
TEST(WindowPlacement, OutsideVisibleAreaTable)
{
    const QRect visible(0, 25, 1280, 775); // x 0..1280, y 25..800
    struct Case {
        QRect frame;
        bool outside;
    };
    // The far edges are position plus size: 680 + 600 = 1280 and 680 + 120 = 800 still fit, while
    // 681 + 120 = 801 does not. This differs from QRect::right() and bottom(), which are one
    // lower, so using those without care would shift the limit by a point.
    const Case cases[] = {
        {{100, 100, 600, 120}, false}, {{0, 25, 600, 120}, false}, // touching the left and top edges
        {{680, 680, 600, 120}, false}, // touching right and bottom edges exactly
        {{681, 100, 600, 120}, true}, // one point past the right edge
        {{-1, 100, 600, 120}, true},   {{100, 24, 600, 120}, true}, {{100, 681, 600, 120}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::isFrameOutsideVisibleScreen(c.frame, visible), c.outside)
            << c.frame.x() << "," << c.frame.y();
    // With no visible area there is nothing to be outside of, so even a far-off frame is not
    // reported.
    EXPECT_FALSE(WindowPlacement::isFrameOutsideVisibleScreen({-5000, -5000, 600, 120}, std::nullopt));
}

TEST(WindowPlacement, StoredOriginOrCentre)
{
    const QRect visible(0, 0, 1280, 800);
    // The centres follow from the two window sizes: (1280 - 600) / 2 = 340 and (800 - 120) / 2 =
    // 340 for the full window, (1280 - 200) / 2 = 540 and (800 - 80) / 2 = 360 for the small one.
    const QPoint centreFull(340, 340), centreMini(540, 360);
    EXPECT_EQ(WindowPlacement::recordingWindowOrigin(std::nullopt, false, visible), centreFull);
    EXPECT_EQ(WindowPlacement::recordingWindowOrigin(std::nullopt, true, visible), centreMini);
    EXPECT_EQ(WindowPlacement::recordingWindowOrigin(QPoint(10, 20), false, visible), QPoint(10, 20));
    // Kept for the minimised size, replaced (not clamped) for the full size.
    EXPECT_EQ(WindowPlacement::recordingWindowOrigin(QPoint(1000, 700), true, visible), QPoint(1000, 700));
    // The same origin gives two answers because the size counts: 1000 + 200 and 700 + 80 stay
    // within 1280 by 800, but 1000 + 600 = 1600 does not.
    EXPECT_EQ(WindowPlacement::recordingWindowOrigin(QPoint(1000, 700), false, visible), centreFull);
    // No screen: the stored origin unchanged.
    EXPECT_EQ(WindowPlacement::recordingWindowOrigin(QPoint(-900, 5000), false, std::nullopt), QPoint(-900, 5000));
    EXPECT_EQ(WindowPlacement::recordingWindowSize(false), QSize(600, 120));
    EXPECT_EQ(WindowPlacement::recordingWindowSize(true), QSize(200, 80));
}

// Follows a window frame from closing one window to building the next with the same title. The
// stored settings are cleared first, since a frame left by another test would replace the default
// size that is checked at the start.
TEST(NormalWindowFrame, ReopensAtSavedFrame)
{
    testsupport::resetUserDefaults();
    QQmlEngine engine;
    const QRect area = *WindowPlacement::primaryVisibleArea();
    int closes = 0;
    {
        // The inner scope destroys this window before the second is built, so the second can only
        // learn the frame from the stored settings.
        NormalWindow first(&engine, QStringLiteral("Download model"), [&] { ++closes; });
        EXPECT_EQ(first.size(), QSize(750, 900).boundedTo(area.size()));
        EXPECT_TRUE(area.contains(first.geometry())) << "opens no taller than the screen";
        first.show();
        first.setGeometry(QRect(30, 40, 500, 400));
        uitest::settle();
        first.close();
        EXPECT_EQ(closes, 1);
    }
    // The key is a fixed prefix followed by the title without its space, so changing a window's
    // title also changes where its frame is stored.
    EXPECT_EQ(NormalWindow::frameKey(QStringLiteral("Download model")), QStringLiteral("windowFrameDownloadmodel"));
    // The generated key must also be one that UserDefaults lists, so a window with a new title may
    // need an entry there.
    EXPECT_TRUE(UserDefaults::isKnownKey(NormalWindow::frameKey(QStringLiteral("Download model"))));
    NormalWindow second(&engine, QStringLiteral("Download model"), nullptr);
    // The frame is already in place after construction; this window is never shown.
    EXPECT_EQ(second.geometry(), QRect(30, 40, 500, 400));
}

TEST(NormalWindowFrame, NeverLargerThanTheVisibleArea)
{
    const QRect laptop(0, 27, 1280, 773), tall(0, 0, 1920, 1200);
    struct Case {
        std::optional<QRect> saved;
        std::optional<QRect> area;
        QRect expected;
    };
    // The size is cut to the area first, then the position is moved until the frame fits. A saved
    // height of 900 becomes 773, which leaves only y = 27, and a saved x of 1000 with width 700
    // moves back to 1280 - 700 = 580. Without a saved frame, the default 750 by 900 is centred:
    // (1920 - 750) / 2 = 585 and (1200 - 900) / 2 = 150.
    const Case cases[] = {
        {std::nullopt, tall, QRect(585, 150, 750, 900)}, // centred at full size
        {std::nullopt, laptop, QRect(265, 27, 750, 773)}, // as tall as the area, centred across
        {QRect(100, 100, 700, 500), laptop, QRect(100, 100, 700, 500)},
        {QRect(100, 500, 700, 900), laptop, QRect(100, 27, 700, 773)}, // a saved frame from a taller screen
        {QRect(1000, 100, 700, 500), laptop, QRect(580, 100, 700, 500)},
        {QRect(0, 0, 0, 0), laptop, QRect(265, 27, 750, 773)}, // an empty saved frame counts as none
        {std::nullopt, std::nullopt, QRect(0, 0, 750, 900)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::normalWindowFrame(c.saved, c.area), c.expected)
            << (c.saved ? c.saved->y() : -1) << " in " << (c.area ? c.area->height() : -1);
}

// Writes a QML document into a temporary folder and offers its address. The folder is a member, so
// the object has to stay alive at least until the document has been loaded.
struct QmlFile {
    testsupport::TempFolder folder;
    QUrl url;
    explicit QmlFile(const QByteArray& qml)
    {
        QFile file(folder.filePath("Root.qml"));
        file.open(QIODevice::WriteOnly);
        file.write(qml);
        // Closing flushes the text to disk before a window reads the file.
        file.close();
        url = QUrl::fromLocalFile(file.fileName());
    }
};

TEST(RecordingWindowShape, WithoutACompositorTheCornersAreMaskedAway)
{
    // The test platform has no compositing manager.
    QQmlEngine engine;
    RecordingWindow window(&engine);
    ASSERT_TRUE(window.isShapedByMask());
    window.resize(200, 100);
    window.setCornerRadius(20);
    // A radius of 20 puts the arc's centre at (20, 20). Point (1, 1) is about 27 away from it and
    // so outside the mask, while (100, 1) lies on the straight part of the top edge and stays
    // inside.
    const QRegion mask = window.mask();
    EXPECT_TRUE(mask.contains(QPoint(100, 50)));
    EXPECT_TRUE(mask.contains(QPoint(100, 1)));
    EXPECT_FALSE(mask.contains(QPoint(1, 1))) << "a corner";
    EXPECT_FALSE(mask.contains(QPoint(198, 98))) << "a corner";
    window.resize(300, 100);
    // Point (250, 50) lies beyond the old width of 200, so it can be in the mask only if the mask
    // was rebuilt on resizing.
    EXPECT_TRUE(window.mask().contains(QPoint(250, 50))) << "follows the size";
}

TEST(KitWindows, HostsAModuleTypeWithInitialPropertiesAndCloseAction)
{
    auto engine = uitest::makeEngine();
    // The engine is declared first and therefore outlives the window that uses it. The host adds
    // closeAction to the given properties; its call() is what closes the window from QML.
    std::unique_ptr<NormalWindow> window(
        makeNormalWindow(engine.get(), QStringLiteral("Settings"),
                         QmlContent::moduleType(QStringLiteral("Sayloft.Kit"), QStringLiteral("PlaceholderView"),
                                                {{QStringLiteral("message"), QStringLiteral("Pane to come")}}),
                         nullptr));
    ASSERT_TRUE(window->rootObject());
    EXPECT_EQ(window->rootObject()->property("message").toString(), "Pane to come");
    auto* close = qvariant_cast<QObject*>(window->rootObject()->property("closeAction"));
    ASSERT_TRUE(close);
    window->show();
    uitest::settle();
    QMetaObject::invokeMethod(close, "call");
    uitest::settle();
    EXPECT_FALSE(window->isVisible());
}

TEST(KitWindows, RequiredPropertiesAndBadNames)
{
    auto engine = uitest::makeEngine();
    // A required property must have a value when the object is created, or creation fails. The
    // test passes only the title, so closeAction has to come from the host.
    QmlFile file("import QtQuick\nItem { required property string title; required property var closeAction }\n");
    std::unique_ptr<NormalWindow> ok(makeNormalWindow(engine.get(), QStringLiteral("History"), file.url,
                                                      {{QStringLiteral("title"), QStringLiteral("t")}}, nullptr));
    ASSERT_TRUE(ok->rootObject()) << "closeAction is set before the required properties are checked";
    EXPECT_EQ(ok->rootObject()->property("title").toString(), "t");

    testsupport::LogCapture log;
    // The first pair is well formed but names no existing type. The other two carry more than a
    // plain module or type name. In each case the window object is still returned, just without a
    // root object.
    for (const auto& [uri, type] : {std::pair{"Sayloft.Kit", "NoSuchView"},
                                    {"Sayloft.Kit;import x", "PlaceholderView"},
                                    {"Sayloft.Kit", "PlaceholderView {} Item"}}) {
        std::unique_ptr<NormalWindow> bad(
            makeNormalWindow(engine.get(), QStringLiteral("History"), QmlContent::moduleType(uri, type), nullptr));
        EXPECT_FALSE(bad->rootObject()) << uri << " " << type;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Not a QML module type")));
}

TEST(OnboardingWindow, TakesItsPagesSizeAndCloseActionClosesIt)
{
    auto engine = uitest::makeEngine();
    // The flow: 550 wide, its page 450 high with 48 above and below.
    QmlFile file("import QtQuick\nItem { property var closeAction: null; property int pageHeight: 450\n"
                 "  implicitWidth: 550; implicitHeight: pageHeight + 2 * 48\n"
                 "  function finish() { closeAction.call() } }\n");
    std::unique_ptr<QQuickView> window(makeOnboardingWindow(engine.get(), file.url, {}));
    ASSERT_TRUE(window->rootObject());
    // The window takes the page's implicit size, 450 + 2 * 48 = 546 high.
    EXPECT_EQ(window->size(), QSize(550, 450 + 96));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable by the user";
    // No show() was called: the function that makes this window also shows it, unlike the one for
    // normal windows.
    EXPECT_TRUE(window->isVisible());
    const QRect area = *WindowPlacement::primaryVisibleArea();
    window->rootObject()->setProperty("pageHeight", 550);
    uitest::settle(20);
    // The window follows its page while open. The new height is 550 + 96 = 646, or the height of
    // the visible area if that is smaller, and the window must still lie inside the area.
    EXPECT_EQ(window->size(), QSize(550, std::min(550 + 96, area.height())));
    EXPECT_TRUE(area.contains(window->geometry()));
    QMetaObject::invokeMethod(window->rootObject(), "finish");
    uitest::settle(20);
    EXPECT_FALSE(window->isVisible());
}

TEST(ShortcutText, LinuxWordsAndWhatCanBeRecorded)
{
    struct Case {
        int key;
        int modifiers;
        const char* shown;
        const char* portable;
        bool recordable;
    };
    // The readable and the portable text differ in the order of modifiers and in the word for the
    // Meta key, which is shown as Super. The last column shows the rule: function keys may stand
    // alone, other keys need a modifier besides Shift, and Escape or a modifier key alone is
    // refused.
    const Case cases[] = {
        {Qt::Key_Space, Qt::AltModifier, "Alt+Space", "Alt+Space", true},
        {Qt::Key_K, Qt::ShiftModifier | Qt::AltModifier, "Shift+Alt+K", "Alt+Shift+K", true},
        {Qt::Key_Escape, 0, "Esc", "Esc", false},
        {Qt::Key_F5, 0, "F5", "F5", true},
        {Qt::Key_F5, Qt::ShiftModifier, "Shift+F5", "Shift+F5", true},
        {Qt::Key_K, Qt::ShiftModifier, "Shift+K", "Shift+K", false},
        {Qt::Key_A, 0, "A", "A", false},
        {Qt::Key_Return, Qt::ControlModifier, "Ctrl+Return", "Ctrl+Return", true},
        {Qt::Key_Up, Qt::MetaModifier | Qt::ControlModifier, "Ctrl+Super+Up", "Meta+Ctrl+Up", true},
        {Qt::Key_Alt, Qt::AltModifier, "Alt+Alt", "Alt+Alt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutText::describe(c.key, c.modifiers), QString::fromLatin1(c.shown));
        // A modifier key on its own is not recordable, so its portable text is left unchecked.
        if (c.key != Qt::Key_Alt)
            EXPECT_EQ(ShortcutText::portableText(c.key, c.modifiers), QString::fromLatin1(c.portable));
        EXPECT_EQ(ShortcutText::isRecordable(c.key, c.modifiers), c.recordable) << c.shown;
    }
    EXPECT_EQ(ShortcutText::modifiersPrefix(Qt::ShiftModifier | Qt::ControlModifier), "Shift+Ctrl+");
    EXPECT_EQ(ShortcutText::modifiersPrefix(0), "");
    // Works out which modifiers are held after a key event: pressing Alt while Shift is held gives
    // both, and releasing it leaves Shift.
    EXPECT_EQ(ShortcutText::modifiersAfter(Qt::Key_Alt, Qt::ShiftModifier, true),
              int(Qt::ShiftModifier | Qt::AltModifier));
    EXPECT_EQ(ShortcutText::modifiersAfter(Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier, false),
              int(Qt::ShiftModifier));
    EXPECT_EQ(ShortcutText::modifiersAfter(Qt::Key_Super_L, 0, true), int(Qt::MetaModifier));
}

TEST(HostWithoutWWW, RemovesOneLowerCasePrefix)
{
    struct Case {
        const char* url;
        std::optional<QString> host;
    };
    const Case cases[] = {
        {"https://www.example.com/path", QStringLiteral("example.com")},
        {"https://www.www.example.com", QStringLiteral("www.example.com")},
        {"https://WWW.Example.com", QStringLiteral("WWW.Example.com")},
        {"https://wwwexample.com", QStringLiteral("wwwexample.com")},
        {"https://user:pw@www.example.com:8080/x?y#z", QStringLiteral("example.com")},
        {"https://docs.example.com", QStringLiteral("docs.example.com")},
        {"mailto:someone@example.com", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostWithoutWWW(QString::fromLatin1(c.url)), c.host) << c.url;
    // The line feeds are dropped without a space in their place, so the words on either side run
    // together.
    EXPECT_EQ(TextUtilities::removingLineFeeds(QStringLiteral("one\ntwo\n")), QStringLiteral("onetwo"));
}

TEST(Assets, EveryImageNameHasArtwork)
{
    // The exact count makes an added or removed name show up here, so it has to be changed
    // together with the list.
    EXPECT_EQ(Assets::imageNames().size(), 16);
    for (const QString& name : Assets::imageNames()) {
        EXPECT_TRUE(Assets::hasImage(name)) << name.toStdString();
        const QImage image = ImageResource{name}.image(QSize(32, 32));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // An image can be valid and still be blank, so the loops look for one pixel that is not
        // fully transparent and stop at the first.
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << name.toStdString();
    }
    EXPECT_TRUE(ImageResource{"Nope"}.url().isEmpty());
    EXPECT_EQ(ImageResource{"Icon"}, ImageResource{"Icon"});
    // Equal values must have equal hashes, or lookups in a QSet or QHash would miss entries.
    EXPECT_EQ(qHash(ImageResource{"Icon"}), qHash(ImageResource{"Icon"}));
}

TEST(Assets, SymbolsAreTintedInTheAskedColour)
{
    for (const char* name : {"sparkles", "brain.fill", "checkmark.circle.fill", "circle", "questionmark.circle",
                             "chevron.left", "arrow.up.forward", "text.viewfinder",
                             "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left"}) {
        ASSERT_TRUE(Assets::hasOwnSymbol(QString::fromLatin1(name))) << name;
        const QImage image = Assets::symbolImage(QString::fromLatin1(name), QColor(255, 0, 0), QSize(24, 24));
        ASSERT_EQ(image.size(), QSize(24, 24)) << name;
        int red = 0, other = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // Only nearly opaque pixels are judged, because the smoothed edges of a shape are
                // partly transparent. More than 10 solid red ones show that the symbol was drawn
                // in the requested colour.
                if (c.alpha() > 200)
                    (c.red() > 200 && c.green() < 60 && c.blue() < 60 ? red : other)++;
            }
        EXPECT_GT(red, 10) << name;
    }
    EXPECT_TRUE(Assets::symbolImage(QStringLiteral("no.such.symbol"), Qt::black, QSize(16, 16)).isNull());
}

TEST(LinkPolicy, OnlyWebAndMailLinksLeaveTheView)
{
    QList<QUrl> opened;
    // Links are collected in a list, so the test starts no browser or mail program.
    UrlOpener::setOpener([&](const QUrl& url) { opened << url; });
    HTMLViewController controller;
    EXPECT_TRUE(controller.acceptNavigation(QUrl("data:text/html;charset=UTF-8,x"), false)); // the page itself
    // From here on the view refuses every navigation; the first load was accepted only because the
    // page was not there yet.
    controller.pageLoaded();
    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& c :
         {Case{"https://example.com", true}, Case{"http://example.com", true}, Case{"mailto:a@example.com", true},
          Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false}, Case{"data:text/html,<b>x</b>", false},
          Case{"sayloft://record", false}}) {
        opened.clear();
        // The answer is false even for the links that do open: the view itself stays on its page,
        // and the address is handed to the opener instead.
        EXPECT_FALSE(controller.acceptNavigation(QUrl(QString::fromLatin1(c.url)), true)) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url;
    }
    // After the first load nothing navigates, not even the page's own kind of address.
    EXPECT_FALSE(controller.acceptNavigation(QUrl("data:text/html;charset=UTF-8,y"), false));
    // The installed function refers to the local list, so it must be removed before the list goes
    // out of scope.
    UrlOpener::setOpener(nullptr);
}

TEST(HTMLViewSchedule, BurstRunsOncePerUpdateAndOnceAfter)
{
    HTMLViewController controller;
    // The nine updates below take about 90 ms in total, well under this delay, so the delayed run
    // cannot mix with the immediate ones.
    controller.setSettleDelay(200);
    QSignalSpy runs(&controller, &HTMLViewController::runScriptRequested);
    controller.setBody(QStringLiteral("<p>0</p>"));
    EXPECT_EQ(runs.count(), 0); // waits for the page
    controller.pageLoaded();
    // The body set before the page was ready was kept, and loading the page runs it once.
    EXPECT_EQ(runs.count(), 1);
    for (int i = 1; i < 10; ++i) {
        controller.setBody(QStringLiteral("<p>%1</p>").arg(i));
        uitest::settle(10);
    }
    // One run on load and one for each of the nine later bodies; updates are not merged, even when
    // they come quickly.
    EXPECT_EQ(runs.count(), 10);
    uitest::settle(400);
    EXPECT_EQ(runs.count(), 11); // settled once, with the last body
    EXPECT_TRUE(runs.last().at(0).toString().contains(QStringLiteral("<p>9</p>")));
    uitest::settle(300);
    // The delayed run must not schedule another, or the view would keep running its script while
    // nothing changes.
    EXPECT_EQ(runs.count(), 11);
}

TEST(HTMLViewSchedule, NumbersBecomeHeightsOtherResultsAreIgnored)
{
    HTMLViewController controller;
    QSignalSpy heights(&controller, &HTMLViewController::heightMeasured);
    controller.scriptFinished(QVariant(123.5));
    controller.scriptFinished(QVariant(40));
    // The text "12" could be converted to a number, but only values that already are numbers
    // count. An invalid result is ignored as well, which leaves two signals out of four calls.
    controller.scriptFinished(QVariant(QStringLiteral("12")));
    controller.scriptFinished(QVariant());
    ASSERT_EQ(heights.count(), 2);
    EXPECT_DOUBLE_EQ(heights.at(0).at(0).toDouble(), 123.5);
    EXPECT_DOUBLE_EQ(heights.at(1).at(0).toDouble(), 40);
}

TEST(HTMLViewPage, FragmentIsADataLiteralInTheScript)
{
    // The literal must evaluate to the fragment exactly, whatever it holds.
    const QString nasty = QStringLiteral("a`b ${x} \\ \" ' \n </script> \u2028 \u2029 end");
    QJSEngine js;
    // Evaluating the literal in a real script engine checks its meaning instead of its spelling,
    // so the escaping may change as long as the same text comes back.
    const QJSValue value = js.evaluate(HTMLViewController::scriptStringLiteral(nasty));
    ASSERT_FALSE(value.isError()) << value.toString().toStdString();
    EXPECT_EQ(value.toString(), nasty);

    const QString page = HTMLViewController::pageHTML(QStringLiteral("<p>x</p>"));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>")));
    EXPECT_TRUE(page.contains(QStringLiteral("color-scheme: light dark")));
    // In the first page the fragment is placed as markup, not as a script literal, and the
    // expected text includes the indentation and line breaks around it.
    EXPECT_TRUE(page.endsWith(QStringLiteral("<body>\n    <p>x</p>\n</body>\n</html>")));
}

} // namespace
