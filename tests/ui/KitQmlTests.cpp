// The kit's QML components, offscreen: they load from the compiled-in module and
// behave as the views that use them expect.
#include "UiTestSupport.h"

#include "ui/kit/LiveImage.h"

#include <QDirIterator>
#include <QQmlExpression>
#include <QQuickItemGrabResult>
#include <QStandardPaths>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test its own QML engine and a view that show() fills from a snippet of QML text; the
// tests then drive that view with properties, invoked functions and synthetic input, and read the
// results back through root() and item(). Both accessors go through the view, so they may be used
// only after show(). The engine is declared before the view, so the view and its items are
// destroyed first, while the engine they depend on still exists.
struct KitQml : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<QQuickView> view;
    QQuickItem* root() { return view->rootObject(); }
    // The search starts at the root of the snippet and also reaches named items inside the
    // components, such as "settingsColumn", which no snippet mentions. Renaming an objectName in a
    // component therefore breaks tests here.
    QQuickItem* item(const char* name) { return uitest::findItem(root(), QString::fromLatin1(name)); }
    // Puts the two imports in front of the snippet, so line numbers in QML errors are two higher
    // than in the body. A snippet that fails to load leaves no root and fails the assertion, but
    // that ends only show(), not the calling test. A second call replaces the view, and item
    // pointers taken from the earlier one must not be used after it.
    void show(const char* body)
    {
        view = uitest::showQml(*engine, QByteArray("import QtQuick\nimport Sayloft.Kit\n") + body);
        ASSERT_TRUE(root());
    }
};

// An image replaced from C++ reaches QML from memory: the address changes with the pixels
// only, and nothing is written to the cache folder.
TEST_F(KitQml, ALiveImageIsServedFromMemoryUnderAnAddressThatFollowsItsPixels)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The iterator starts before its first entry, so hasNext() is tested first and next() steps on
    // after counting. A cache folder that is empty or does not exist gives 0.
    const auto filesInCache = [&] {
        int n = 0;
        for (QDirIterator it(cache, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++n;
        return n;
    };
    // Taken before the provider is registered, so files left by earlier runs are part of the
    // baseline and only new ones would show up as a difference.
    const int filesBefore = filesInCache();
    LiveImage live(QStringLiteral("testicon"));
    // The engine takes ownership of the provider and, being a fixture member, outlives the local
    // LiveImage. The name must be the one used in the addresses that set() returns, or QML could
    // not resolve them.
    engine->addImageProvider(live.providerName(), live.makeProvider());
    const auto filled = [](QColor color) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    };
    // filled() builds a new QImage on each call, always with the same size and format. Equal
    // addresses in the loop below therefore have to come from equal pixels, not from the identity
    // of the image object.
    const QUrl red = live.set(filled(Qt::red));
    EXPECT_EQ(red.scheme(), "image");
    for (int i = 0; i < 5; ++i) // every refresh of the same icon
        EXPECT_EQ(live.set(filled(Qt::red)), red);
    const QUrl blue = live.set(filled(Qt::blue));
    EXPECT_NE(blue, red);
    // A null image gives an empty address. The blue address returned before this call is still
    // requested further down and must still paint blue.
    EXPECT_TRUE(live.set(QImage()).isEmpty());

    show(R"(Image { objectName: "icon"; width: 32; height: 32; sourceSize: Qt.size(32, 32) })");
    // The icon is the root of this snippet, so the search has to consider its starting item and
    // not just the children.
    QQuickItem* icon = item("icon");
    icon->setProperty("source", blue);
    uitest::settle(50);
    EXPECT_EQ(icon->property("status").toInt(), 1) << "Image.Ready";
    const QImage shown = view->grabWindow();
    // Point (16, 16) is the middle of the 32 by 32 item, away from the borders where scaling could
    // blend colours.
    EXPECT_EQ(QColor(shown.pixel(16, 16)), QColor(Qt::blue));
    EXPECT_EQ(filesInCache(), filesBefore);
}

// The only check is the root assertion in show(): an unknown type or property anywhere in the
// snippet makes the whole document fail to load, which leaves the root null. A binding that merely
// warns at run time is not caught here.
TEST_F(KitQml, EveryComponentLoads)
{
    show(R"(Column {
        width: 600
        PrimaryButtonStyle { text: "Confirm" }
        PrimaryButtonLargeStyle { text: "Confirm enabled" }
        SecondaryButtonStyle { text: "Cancel" }
        SecondaryButtonLargeStyle { text: "Cancel" }
        TertiaryButtonStyle { text: "More" }
        IconButtonStyle { text: "x" }
        PrimaryTextFieldStyle { text: "field" }
        VisualEffectView { width: 10; height: 10 }
        ResizingTextView { width: 200; text: "abc" }
        SettingsGroup { title: "General"; Text { text: "row" } }
        InfoButtonView { infoText: "Explains" }
        SelectableTextView { text: "copy me" }
        FolderSelectionView {}
        SettingsLabel { name: "Modes"; icon: "sparkles"; opensWindow: true }
        BackButton {}
        SavedIndicator {}
        SymbolImage { name: "brain.fill" }
        AssetImage { name: "IconRecording" }
        IconTile { icon: "gear" }
        SettingsRow { label: "Row"; infoText: "Help"; experimental: true; SettingsSwitch {} }
        SettingsDivider {}
        SettingsPicker { model: ["a", "b"]; value: "a" }
        ShortcutRecorder { shortcutText: "Alt+Space" }
        AlertDialog { title: "Title"; message: "Message" }
        PlaceholderView { message: "Soon" }
    })");
}

TEST_F(KitQml, PrimaryButtonDisabledIsGrayAndPressedShrinks)
{
    show(R"(Row {
        PrimaryButtonStyle { objectName: "plain"; text: "Go"; isDisabled: true }
        PrimaryButtonStyle { objectName: "large"; text: "Go"; textSize: 20 }
        IconButtonStyle { objectName: "icon"; text: "i" }
    })");
    QQuickItem* plain = item("plain");
    // The comparison is made between QColor values, so the way the component spells its colour
    // does not matter.
    EXPECT_EQ(QQmlProperty::read(plain, "backgroundColor").value<QColor>(), QColor("#8e8e93"));
    EXPECT_EQ(QQmlProperty::read(plain, "textColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(QQmlProperty::read(plain, "cornerRadius").toDouble(), 6);
    EXPECT_EQ(plain->property("leftPadding").toDouble(), 12);
    EXPECT_EQ(plain->property("topPadding").toDouble(), 6);
    // A text size of 20 must leave the horizontal padding at 12; the larger button gains its
    // height without getting wider margins.
    EXPECT_EQ(item("large")->property("leftPadding").toDouble(), 12);
    EXPECT_GT(item("large")->height(), plain->height());
    EXPECT_DOUBLE_EQ(QQmlProperty::read(plain, "pressedScale").toDouble(), 0.95);
    EXPECT_DOUBLE_EQ(QQmlProperty::read(item("icon"), "pressedScale").toDouble(), 0.9);
    // The button has isDisabled set and is still expected to shrink, so that property changes its
    // look without blocking presses. The mouse functions want window coordinates, hence the
    // mapping from the item's own point (5, 5).
    QTest::mousePress(view.get(), Qt::LeftButton, {}, plain->mapToScene(QPointF(5, 5)).toPoint());
    uitest::settle(20);
    // The exact value is expected, so any transition has to be finished within the settle time
    // before it.
    EXPECT_DOUBLE_EQ(plain->scale(), 0.95);
    // The point is mapped again because the button is now drawn at 0.95 of its size, and the
    // release should land on the same spot of the item as the press.
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, plain->mapToScene(QPointF(5, 5)).toPoint());
    uitest::settle(20);
    EXPECT_DOUBLE_EQ(plain->scale(), 1);
}

TEST_F(KitQml, SavedIndicatorHidesAfterTheFirstChange)
{
    show(R"(SavedIndicator { hideDelay: 300 })");
    QQuickItem* badge = root();
    badge->setProperty("showSavedIndicator", true);
    uitest::settle(150);
    EXPECT_TRUE(badge->property("shown").toBool());
    // Setting true over true would change nothing and raise no change signal, so the flag has to
    // go through false for the second save to be noticed.
    badge->setProperty("showSavedIndicator", false);
    badge->setProperty("showSavedIndicator", true); // a second save: the timer is not restarted
    // This brings the total to about 350 ms. A timer started at 0 with a delay of 300 has fired by
    // now, whereas one restarted at 150 would run until 450 and the badge would still be shown.
    uitest::settle(200);
    EXPECT_FALSE(badge->property("shown").toBool()); // 300 ms after the first change
    // By about 750 ms even a timer queued by the second change would have fired, so nothing may be
    // pending.
    uitest::settle(400);
    EXPECT_FALSE(badge->property("timerPending").toBool());
}

TEST_F(KitQml, SavedIndicatorShowsAgainOnEverySaveOfABoundFlag)
{
    // The dismissal handler clears the flag on the parent instead of writing to the badge's own
    // property. That keeps the badge's binding intact and lets the next save() produce a fresh
    // change from false to true; without the reset, the second save would change nothing.
    show(R"(Item {
        property bool saved: false
        property int dismissals: 0
        function save() { saved = true }
        SavedIndicator { objectName: "badge"; hideDelay: 150; showSavedIndicator: parent.saved
                         onDismissed: { parent.saved = false; parent.dismissals++ } }
    })");
    QQuickItem* badge = item("badge");
    for (int save = 1; save <= 2; ++save) {
        QMetaObject::invokeMethod(root(), "save");
        // With a delay of 150 the badge is still up after 50 ms and has to be gone after the
        // further 400 below, by which time the handler has also reset the flag.
        uitest::settle(50);
        EXPECT_TRUE(badge->property("shown").toBool()) << "save " << save;
        EXPECT_DOUBLE_EQ(badge->property("opacity").toDouble() > 0, true);
        uitest::settle(400);
        EXPECT_FALSE(badge->property("shown").toBool()) << "save " << save;
        EXPECT_FALSE(root()->property("saved").toBool());
    }
    // One dismissal for each save: a repeated or missing signal would change the count.
    EXPECT_EQ(root()->property("dismissals").toInt(), 2);
}

// The column is 550 wide with 16 inside either edge, centred where there is room; a
// narrower pane keeps its width and scrolls sideways.
TEST_F(KitQml, SettingsColumnKeepsItsWidthAndANarrowPaneScrollsSideways)
{
    show(R"(Item {
        width: 900; height: 400
        SettingsScrollView { objectName: "pane"; anchors.fill: parent; Rectangle { width: parent.width; height: 50 } }
    })");
    QQuickItem* column = item("settingsColumn");
    QQuickItem* pane = item("pane");
    ASSERT_TRUE(column && pane);
    // The widths cover both sides of the limit. If the pane offers its full width, 900 puts the
    // column at (900 - 518) / 2 = 191 and 582 puts it at 32. At 550 the result is 16, and 420 and
    // 300 keep that 16 because the content stays 550 wide.
    for (const int width : {900, 582, 550, 420, 300}) {
        // The pane fills the root, so resizing the root resizes the pane; settling lets the layout
        // catch up before anything is measured.
        root()->setWidth(width);
        uitest::settle();
        const double available = pane->property("availableWidth").toDouble();
        // The column is 550 less 16 on either side, which is 518, and it must not shrink with the
        // pane.
        EXPECT_EQ(column->width(), 518) << width;
        const double left = column->mapToItem(root(), QPointF(0, 0)).x();
        EXPECT_NEAR(left, std::max(16.0, (std::max(available, 550.0) - 518) / 2), 1.0) << width;
        EXPECT_EQ(pane->property("contentWidth").toDouble(), std::max(available, 550.0)) << width;
        // The comparison is strict: an available width of exactly 550 still fits and must not
        // scroll.
        EXPECT_EQ(pane->property("scrollsSideways").toBool(), available < 550) << width;
    }
}

TEST_F(KitQml, SettingsLabelTileFollowsAppearance)
{
    show(R"(SettingsLabel { name: "Modes"; icon: "sparkles" })");
    QQuickItem* symbol = item("tileSymbol");
    // Theme is a name that QML knows and C++ does not, so the assignment runs as an expression in
    // the root item's context. The short settle gives bindings on the colour time to update.
    auto setAppearance = [&](int value) {
        QQmlExpression(qmlContext(root()), root(), QStringLiteral("Theme.appearanceOverride = %1").arg(value))
            .evaluate();
        uitest::settle(10);
    };
    // With the override at 2 the symbol has to be black, and at 1 white. Both are checked on the
    // same item, so the colour must follow a change made after loading.
    setAppearance(2);
    EXPECT_EQ(QQmlProperty::read(symbol, "color").value<QColor>(), QColor(Qt::black));
    setAppearance(1);
    EXPECT_EQ(QQmlProperty::read(symbol, "color").value<QColor>(), QColor(Qt::white));
    setAppearance(0);
}

TEST_F(KitQml, FolderChoiceReportsOnlyAChosenFolder)
{
    // The handler assigns a new array made by concat instead of pushing into the old one, because
    // changing an array in place does not count as a change of the property.
    show(
        R"(FolderSelectionView { property var chosen: []; onSelected: (folder) => chosen = chosen.concat([folder.toString()]) })");
    EXPECT_EQ(root()->property("text").toString(), "Change folder...");
    // Calling the handler directly avoids opening a folder dialog. The argument is wrapped in a
    // QVariant because untyped QML function parameters are exposed to C++ with that type, and a
    // call with another argument type would not match. An empty address must report nothing.
    QMetaObject::invokeMethod(root(), "handleAccepted", Q_ARG(QVariant, QVariant(QUrl())));
    EXPECT_TRUE(root()->property("chosen").toStringList().isEmpty());
    QMetaObject::invokeMethod(root(), "handleAccepted", Q_ARG(QVariant, QVariant(QUrl::fromLocalFile("/tmp/notes"))));
    // The folder arrives as a file URL, not as a bare path, so receivers have to convert it.
    EXPECT_EQ(root()->property("chosen").toStringList(), QStringList{"file:///tmp/notes"});
}

// Adds two text views, one above the other. Tests configure and type into "a"; "b" gives the Tab
// key another field to move to.
struct TextViewTest : KitQml {
    QQuickItem* edit = nullptr;
    // The given properties are pasted inside the braces of "a", so they can set existing
    // properties or declare new ones that the test reads later. The temporary string lives until
    // show() returns, which keeps the c_str() pointer valid.
    void make(const char* props)
    {
        show((std::string("Column { width: 300\n ResizingTextView { objectName: \"a\"; width: 300; ") + props
              + "}\n ResizingTextView { objectName: \"b\"; width: 300 } }")
                 .c_str());
        // The component exposes its inner editor as textEdit. Focus and direct calls go to that
        // item, and the window must be active as well for the item to have active focus and
        // receive keys.
        edit = qvariant_cast<QQuickItem*>(item("a")->property("textEdit"));
        ASSERT_TRUE(edit);
        edit->forceActiveFocus();
        view->requestActivate();
        uitest::settle();
    }
    // Sends one key click per character, so the text passes through the same key handling as real
    // typing. It is meant for plain ASCII characters.
    void typeText(const char* chars)
    {
        for (const char* p = chars; *p; ++p)
            QTest::keyClick(view.get(), *p);
    }
    // Reads currentText, the content after typing, while tests set content from outside through
    // the text property.
    QString text() { return item("a")->property("currentText").toString(); }
};

TEST_F(TextViewTest, SingleLineFieldNeverKeepsALineFeed)
{
    make("canHaveNewLineCharacters: false; lineLimit: 1; placeholder: \"A much longer placeholder than the field could "
         "ever show\"");
    // Measured while the long placeholder is showing. The height must be the same at the end, so
    // neither wrapping nor a removed line feed may leave the field taller.
    const double emptyHeight = item("a")->height();
    typeText("ab");
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text(), "ab");
    // Inserting straight into the editor bypasses the Return key handling, so the line feed has to
    // be filtered from the text itself: "ab" with "\ncd" inserted at position 2 becomes "abcd".
    QMetaObject::invokeMethod(edit, "insert", Q_ARG(int, 2), Q_ARG(QString, QStringLiteral("\ncd")));
    uitest::settle();
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(item("a")->height(), emptyHeight);
}

TEST_F(TextViewTest, ReturnGoesToTheHandlerFirst)
{
    // The handler's return value decides: true means it dealt with the key and the field stays as
    // it was, false lets the line feed in. Both helper properties are declared on the field so the
    // test can read and flip them.
    make("canHaveNewLineCharacters: true; property int calls: 0; property bool handled: true; "
         "insertNewlineHandler: function() { calls++; return handled }");
    typeText("x");
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text(), "x");
    EXPECT_EQ(item("a")->property("calls").toInt(), 1);
    item("a")->setProperty("handled", false);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text(), "x\n");
}

TEST_F(TextViewTest, TabMovesFocusOrInsertsATab)
{
    make("canHaveNewLineCharacters: true");
    QTest::keyClick(view.get(), Qt::Key_Tab);
    uitest::settle();
    EXPECT_FALSE(edit->hasActiveFocus());
    EXPECT_EQ(text(), "");
    // The first Tab moved focus away, so it has to be brought back or the second Tab would never
    // reach this editor.
    edit->forceActiveFocus();
    item("a")->setProperty("focusesNextKeyViewByTabKey", false);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(text(), "\t");
}

TEST_F(KitQml, BoundTextSurvivesTypingAndOutsideSetsAreNotEdits)
{
    // A typed character makes a round trip: the editor changes, edited reports the new text, the
    // handler stores it in word, and the binding hands it back to the field. A component that
    // assigned its own text property while typing would break that binding.
    show(R"(Column {
        width: 300
        property string word: "ab"
        property var edits: []
        ResizingTextView { objectName: "field"; width: 300; lineLimit: 1; text: parent.word
                           onEdited: (text) => { parent.edits = parent.edits.concat([text]); parent.word = text } }
    })");
    QQuickItem* field = item("field");
    auto* edit = qvariant_cast<QQuickItem*>(field->property("textEdit"));
    edit->forceActiveFocus();
    view->requestActivate();
    uitest::settle();
    // Moves the cursor behind "ab", so that the typed character gives "abc" wherever the cursor
    // stood at first.
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClick(view.get(), 'c');
    uitest::settle();
    EXPECT_EQ(root()->property("word").toString(), "abc");
    // One key gives one report; the text coming back through the binding must not be reported a
    // second time.
    EXPECT_EQ(root()->property("edits").toStringList(), QStringList{"abc"});
    // The caller's binding is still in force: an outside change reaches the editor...
    root()->setProperty("word", QStringLiteral("outside"));
    uitest::settle();
    // The field's text shows that the binding is alive, and the editor's text on the next line
    // shows that the value was also carried into the editor.
    EXPECT_EQ(field->property("text").toString(), "outside");
    EXPECT_EQ(edit->property("text").toString(), "outside");
    // ...and is not reported as typed by the user.
    EXPECT_EQ(root()->property("edits").toStringList(), QStringList{"abc"});
    // A bound text with a line feed set elsewhere is shown unchanged and not reported.
    root()->setProperty("word", QStringLiteral("two\nlines"));
    uitest::settle();
    EXPECT_EQ(edit->property("text").toString(), "two\nlines");
    EXPECT_EQ(root()->property("edits").toStringList(), QStringList{"abc"});
}

TEST_F(TextViewTest, ShorterTextFromOutsideKeepsAValidSelection)
{
    make("canHaveNewLineCharacters: false");
    item("a")->setProperty("text", QStringLiteral("hello world"));
    // Selects "world", positions 6 to 11. The replacement "hey" has only 3 characters, so carrying
    // the old selection over would point past the end.
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 6), Q_ARG(int, 11));
    item("a")->setProperty("text", QStringLiteral("hey"));
    uitest::settle();
    EXPECT_EQ(edit->property("text").toString(), "hey");
    EXPECT_LE(edit->property("selectionEnd").toInt(), 3);
}

TEST_F(KitQml, SettingsRowShowsItsExtrasOnlyWhenAsked)
{
    show(R"(Column {
        width: 500
        SettingsRow { objectName: "plain"; label: "Plain"; SettingsSwitch {} }
        SettingsRow { objectName: "full"; label: "Full"; infoText: "Explains"; experimental: true; detail: "Why"; SettingsSwitch {} }
    })");
    // Both rows contain inner items with the same names, so the search starts at the given row
    // instead of at the root.
    auto inRow
        = [&](const char* row, const char* name) { return uitest::findItem(item(row), QString::fromLatin1(name)); };
    // The extras are hidden, not absent: the items must exist even in the plain row, since
    // isVisible() is called on whatever the search returns.
    EXPECT_FALSE(inRow("plain", "rowInfo")->isVisible());
    EXPECT_FALSE(inRow("plain", "experimentalSymbol")->isVisible());
    EXPECT_FALSE(inRow("plain", "rowDetail")->isVisible());
    EXPECT_TRUE(inRow("full", "rowInfo")->isVisible());
    EXPECT_TRUE(inRow("full", "experimentalSymbol")->isVisible());
    EXPECT_EQ(QQmlProperty::read(inRow("full", "experimentalSymbol"), "name").toString(), "atom");
    EXPECT_TRUE(inRow("full", "rowDetail")->isVisible());
    // The control sits at the trailing end, left of the info button.
    QQuickItem* fullSwitch = nullptr;
    for (QQuickItem* child : item("full")->findChildren<QQuickItem*>())
        if (child->objectName() == "switchTrack")
            fullSwitch = child;
    ASSERT_TRUE(fullSwitch);
    const double right = fullSwitch->mapToItem(root(), QPointF(fullSwitch->width(), 0)).x();
    // The expected right edge is 500 - 16 - 8 = 476, which leaves 24 at the end of the row where
    // the info button sits.
    EXPECT_NEAR(right, 500 - 16 - 8, 1.0);
}

TEST_F(KitQml, SwitchReportsFlipsAndFollowsOnlyItsBinding)
{
    // The switch reports a flip and shows what its binding says. With accept off the handler drops
    // the report, so stored keeps its value and the switch has to keep showing it.
    show(R"(Item {
        width: 100; height: 40
        property bool stored: false
        property bool accept: true
        SettingsSwitch { objectName: "sw"; checked: parent.stored; onToggled: (on) => { if (parent.accept) parent.stored = on } }
    })");
    QQuickItem* sw = item("sw");
    auto click = [&] {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, sw->mapToScene(QPointF(10, 10)).toPoint());
        uitest::settle();
    };
    click();
    EXPECT_TRUE(root()->property("stored").toBool());
    EXPECT_TRUE(sw->property("checked").toBool());
    root()->setProperty("accept", false); // the store refuses: the switch keeps showing the stored value
    click();
    // This is a double negative: it passes only when checked is still true.
    EXPECT_FALSE(sw->property("checked").toBool() == false);
    root()->setProperty("accept", true);
    click();
    EXPECT_FALSE(sw->property("checked").toBool());
    // No settle is needed, because a binding is evaluated as soon as the property it reads
    // changes.
    root()->setProperty("stored", true); // still bound after the clicks
    EXPECT_TRUE(sw->property("checked").toBool());
    // A disabled switch must not report the click, so stored keeps the true it was given above.
    sw->setEnabled(false);
    click();
    EXPECT_TRUE(root()->property("stored").toBool());
}

TEST_F(KitQml, PickerShowsTheMatchingItemAndReportsChoices)
{
    show(R"(Item {
        width: 200; height: 300
        property real stored: 0.75
        property var choices: []
        SettingsPicker {
            objectName: "picker"
            model: [{ label: "500 milliseconds", duration: 0.5 }, { label: "750 milliseconds", duration: 0.75 },
                    { label: "1 second", duration: 1.0 }]
            textRole: "label"; valueRole: "duration"
            value: parent.stored
            onChosen: (v) => parent.choices = parent.choices.concat([v])
        }
    })");
    QQuickItem* picker = item("picker");
    // The value is matched against the duration of each entry, and 0.75 is the second one, index
    // 1. A value that no entry has, like 0.25 below, gives index -1.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 1);
    EXPECT_EQ(picker->property("displayText").toString(), "750 milliseconds");
    root()->setProperty("stored", 0.25);
    EXPECT_EQ(picker->property("currentIndex").toInt(), -1);
    // Raises the signal for the third entry directly, without opening the list. The handler
    // records 1.0 but leaves stored at 0.25, so the index has to stay at -1.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
    uitest::settle();
    EXPECT_EQ(root()->property("choices").toList(), QVariantList{1.0});
    EXPECT_EQ(picker->property("currentIndex").toInt(), -1) << "the picker follows value, not its own choice";
    root()->setProperty("stored", 1.0);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 2);
}

// Prepares a recorder and a second field in SetUp, and logs the recorder's signals in order. A
// recording is logged as the sequence, a bar and the readable description, which makes the two
// spellings visible side by side; clearing is logged as "cleared".
struct RecorderTest : KitQml {
    QQuickItem* recorder = nullptr;
    void SetUp() override
    {
        show(R"(Column {
            width: 300
            property var events: []
            ShortcutRecorder { objectName: "rec"; width: 200; shortcutText: "Alt+Space"
                onRecorded: (key, modifiers, sequence) => parent.events = parent.events.concat([sequence + "|" + ShortcutText.describe(key, modifiers)])
                onCleared: parent.events = parent.events.concat(["cleared"]) }
            ResizingTextView { objectName: "other"; width: 200 }
        })");
        recorder = item("rec");
        view->requestActivate();
        uitest::settle();
    }
    void clickRecorder()
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, recorder->mapToScene(QPointF(40, 12)).toPoint());
        uitest::settle();
    }
    QStringList events() { return root()->property("events").toStringList(); }
    QString shown() { return item("recorderText")->property("text").toString(); }
};

TEST_F(RecorderTest, RecordsAKeyWithModifiersFromKeyEvents)
{
    EXPECT_EQ(shown(), "Alt+Space");
    clickRecorder();
    EXPECT_TRUE(recorder->property("recording").toBool());
    QTest::keyPress(view.get(), Qt::Key_Shift, Qt::ShiftModifier);
    // Each synthetic event carries the full set of modifiers held at that moment, so the second
    // press names both Shift and Alt.
    QTest::keyPress(view.get(), Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
    uitest::settle();
    EXPECT_EQ(shown(), QStringLiteral("Shift+Alt+…"));
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ShiftModifier | Qt::AltModifier);
    uitest::settle();
    EXPECT_FALSE(recorder->property("recording").toBool());
    // The two halves order the modifiers differently: the sequence has Alt before Shift, the
    // description has Shift before Alt. Only the key that completes the combination produces an
    // event.
    EXPECT_EQ(events(), QStringList{"Alt+Shift+K|Shift+Alt+K"});
}

TEST_F(RecorderTest, PlainKeysWaitEscapeCancelsBackspaceClears)
{
    clickRecorder();
    // Neither a bare letter nor Shift with a letter ends the recording; both are ordinary typing.
    QTest::keyClick(view.get(), Qt::Key_A);
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ShiftModifier);
    uitest::settle();
    EXPECT_TRUE(recorder->property("recording").toBool()) << "a key that would steal typing is not taken";
    QTest::keyClick(view.get(), Qt::Key_Escape);
    uitest::settle();
    EXPECT_FALSE(recorder->property("recording").toBool());
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(shown(), "Alt+Space");
    clickRecorder();
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    uitest::settle();
    EXPECT_EQ(events(), QStringList{"cleared"});
    clickRecorder();
    QTest::keyClick(view.get(), Qt::Key_F9);
    uitest::settle();
    // F9 is accepted without a modifier. The extra parentheses keep the macro from splitting the
    // list at its comma.
    EXPECT_EQ(events(), (QStringList{"cleared", "F9|F9"}));
}

TEST_F(RecorderTest, FocusElsewhereEndsRecordingAndProblemsShow)
{
    clickRecorder();
    auto* other = qvariant_cast<QQuickItem*>(item("other")->property("textEdit"));
    other->forceActiveFocus();
    uitest::settle();
    EXPECT_FALSE(recorder->property("recording").toBool());
    // The recorder has lost focus, so a combination it would otherwise accept must not be logged.
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(events().isEmpty());
    EXPECT_FALSE(item("recorderProblem")->isVisible());
    recorder->setProperty("problem", QStringLiteral("Another program holds Alt+Space"));
    uitest::settle();
    EXPECT_TRUE(item("recorderProblem")->isVisible());
}

TEST_F(KitQml, AlertAcceptsWithReturnAndRejectsWithItsCancelButton)
{
    show(R"(Item {
        id: page
        width: 400; height: 300
        property var answers: []
        AlertDialog { objectName: "alert"; title: "Move folder"; message: "Sure?"; acceptText: "Confirm"; rejectText: "Cancel"
                      onAccepted: page.answers = page.answers.concat(["yes"])
                      onRejected: page.answers = page.answers.concat(["no"]) }
    })");
    // The alert is looked up as a plain QObject, since item() only deals with visual items. Its
    // button is searched for below from the window's content item, not from the snippet's root.
    QObject* alert = root()->findChild<QObject*>(QStringLiteral("alert"));
    ASSERT_TRUE(alert);
    QMetaObject::invokeMethod(alert, "open");
    // Gives the alert time to finish opening; a key sent earlier might not reach it.
    uitest::settle(100);
    QTest::keyClick(view.get(), Qt::Key_Return);
    uitest::settle(100);
    EXPECT_FALSE(alert->property("visible").toBool());
    QMetaObject::invokeMethod(alert, "open");
    uitest::settle(100);
    auto* cancel = root()->window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("alertReject"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, cancel->mapToScene(QPointF(10, 10)).toPoint());
    uitest::settle(100);
    QMetaObject::invokeMethod(alert, "open");
    uitest::settle(100);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    uitest::settle(100);
    // The answers come in the order Return, cancel button, Escape, so Escape counts as a rejection
    // just like the button.
    EXPECT_EQ(root()->property("answers").toStringList(), (QStringList{"yes", "no", "no"}));
}

} // namespace
