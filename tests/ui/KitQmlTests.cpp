// The kit's QML components, offscreen: they load from the compiled-in module and
// behave as the views that use them expect.
#include "UiTestSupport.h"

#include <QQmlExpression>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct KitQml : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<QQuickView> view;
    QQuickItem* root() { return view->rootObject(); }
    QQuickItem* item(const char* name) { return uitest::findItem(root(), QString::fromLatin1(name)); }
    void show(const char* body)
    {
        view = uitest::showQml(*engine, QByteArray("import QtQuick\nimport Sayloft.Kit\n") + body);
        ASSERT_TRUE(root());
    }
};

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
    EXPECT_EQ(QQmlProperty::read(plain, "backgroundColor").value<QColor>(), QColor("#8e8e93"));
    EXPECT_EQ(QQmlProperty::read(plain, "textColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(QQmlProperty::read(plain, "cornerRadius").toDouble(), 6);
    EXPECT_EQ(plain->property("leftPadding").toDouble(), 12);
    EXPECT_EQ(plain->property("topPadding").toDouble(), 6);
    EXPECT_EQ(item("large")->property("leftPadding").toDouble(), 12);
    EXPECT_GT(item("large")->height(), plain->height());
    EXPECT_DOUBLE_EQ(QQmlProperty::read(plain, "pressedScale").toDouble(), 0.95);
    EXPECT_DOUBLE_EQ(QQmlProperty::read(item("icon"), "pressedScale").toDouble(), 0.9);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, plain->mapToScene(QPointF(5, 5)).toPoint());
    uitest::settle(20);
    EXPECT_DOUBLE_EQ(plain->scale(), 0.95);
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
    badge->setProperty("showSavedIndicator", false);
    badge->setProperty("showSavedIndicator", true); // a second save: the timer is not restarted
    uitest::settle(200);
    EXPECT_FALSE(badge->property("showSavedIndicator").toBool()); // 300 ms after the first change
    uitest::settle(400);
    EXPECT_FALSE(badge->property("timerPending").toBool());
}

TEST_F(KitQml, SettingsColumnIsCentredAndKeepsItsWidth)
{
    show(R"(Item {
        width: 900; height: 400
        SettingsScrollView { objectName: "pane"; anchors.fill: parent; Rectangle { width: 550; height: 50 } }
    })");
    QQuickItem* column = item("settingsColumn");
    ASSERT_TRUE(column);
    EXPECT_EQ(column->width(), 550);
    const double left = column->mapToItem(root(), QPointF(0, 0)).x();
    EXPECT_NEAR(left, (item("pane")->property("availableWidth").toDouble() - 550) / 2, 1.0);
    root()->setWidth(400);
    uitest::settle();
    EXPECT_EQ(column->width(), 550);
}

TEST_F(KitQml, SettingsLabelTileFollowsAppearance)
{
    show(R"(SettingsLabel { name: "Modes"; icon: "sparkles" })");
    QQuickItem* symbol = item("tileSymbol");
    auto setAppearance = [&](int value) {
        QQmlExpression(qmlContext(root()), root(), QStringLiteral("Theme.appearanceOverride = %1").arg(value)).evaluate();
        uitest::settle(10);
    };
    setAppearance(2);
    EXPECT_EQ(QQmlProperty::read(symbol, "color").value<QColor>(), QColor(Qt::black));
    setAppearance(1);
    EXPECT_EQ(QQmlProperty::read(symbol, "color").value<QColor>(), QColor(Qt::white));
    setAppearance(0);
}

TEST_F(KitQml, FolderChoiceReportsOnlyAChosenFolder)
{
    show(R"(FolderSelectionView { property var chosen: []; onSelected: (folder) => chosen = chosen.concat([folder.toString()]) })");
    EXPECT_EQ(root()->property("text").toString(), "Change folder...");
    QMetaObject::invokeMethod(root(), "handleAccepted", Q_ARG(QVariant, QVariant(QUrl())));
    EXPECT_TRUE(root()->property("chosen").toStringList().isEmpty());
    QMetaObject::invokeMethod(root(), "handleAccepted", Q_ARG(QVariant, QVariant(QUrl::fromLocalFile("/tmp/notes"))));
    EXPECT_EQ(root()->property("chosen").toStringList(), QStringList{"file:///tmp/notes"});
}

struct TextViewTest : KitQml {
    QQuickItem* edit = nullptr;
    void make(const char* props)
    {
        show((std::string("Column { width: 300\n ResizingTextView { objectName: \"a\"; width: 300; ") + props
              + "}\n ResizingTextView { objectName: \"b\"; width: 300 } }").c_str());
        edit = qvariant_cast<QQuickItem*>(item("a")->property("textEdit"));
        ASSERT_TRUE(edit);
        edit->forceActiveFocus();
        view->requestActivate();
        uitest::settle();
    }
    void typeText(const char* chars)
    {
        for (const char* p = chars; *p; ++p)
            QTest::keyClick(view.get(), *p);
    }
    QString text() { return item("a")->property("text").toString(); }
};

TEST_F(TextViewTest, SingleLineFieldNeverKeepsALineFeed)
{
    make("canHaveNewLineCharacters: false; lineLimit: 1; placeholder: \"A much longer placeholder than the field could ever show\"");
    const double emptyHeight = item("a")->height();
    typeText("ab");
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(text(), "ab");
    QMetaObject::invokeMethod(edit, "insert", Q_ARG(int, 2), Q_ARG(QString, QStringLiteral("\ncd")));
    uitest::settle();
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(item("a")->height(), emptyHeight);
}

TEST_F(TextViewTest, ReturnGoesToTheHandlerFirst)
{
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
    edit->forceActiveFocus();
    item("a")->setProperty("focusesNextKeyViewByTabKey", false);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(text(), "\t");
}

TEST_F(TextViewTest, ShorterTextFromOutsideKeepsAValidSelection)
{
    make("canHaveNewLineCharacters: false");
    item("a")->setProperty("text", QStringLiteral("hello world"));
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 6), Q_ARG(int, 11));
    item("a")->setProperty("text", QStringLiteral("hey"));
    uitest::settle();
    EXPECT_EQ(edit->property("text").toString(), "hey");
    EXPECT_LE(edit->property("selectionEnd").toInt(), 3);
}

} // namespace
