// The resizing text view's focus offscreen: where a press or Tab puts the caret, and the
// focus ring's look and animation.
#include "UiTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct TextViewFocus : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<QQuickView> view;
    QQuickItem* root() { return view->rootObject(); }
    QQuickItem* item(const char* name) { return uitest::findItem(root(), QString::fromLatin1(name)); }
    QQuickItem* editOf(const char* name) { return qvariant_cast<QQuickItem*>(item(name)->property("textEdit")); }
    int caret(const char* name) { return editOf(name)->property("cursorPosition").toInt(); }

    // A prompt-sized editor ("prompt", three short lines in a 200-point box) and a field below.
    void SetUp() override
    {
        view = uitest::showQml(*engine, R"(import QtQuick
import Sayloft.Kit
Column {
    width: 320
    spacing: 10
    ResizingTextView { objectName: "prompt"; width: 300; height: 200; isScrollable: true
                       canHaveNewLineCharacters: true; text: "first line\nsecond line\nthird" }
    ResizingTextView { objectName: "field"; width: 300; lineLimit: 1; text: "hello world" }
})");
        ASSERT_TRUE(root());
        view->requestActivate();
        uitest::settle();
    }
    void press(const char* name, QPointF at)
    {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, item(name)->mapToScene(at).toPoint());
        uitest::settle();
    }
};

TEST_F(TextViewFocus, APressAnywhereInTheBoxFocusesWithTheCaretThere)
{
    QQuickItem* edit = editOf("prompt");
    const QString text = "first line\nsecond line\nthird";
    // Well below the last line, in the empty part of the box: the caret goes to that line.
    press("prompt", QPointF(280, 170));
    EXPECT_TRUE(edit->hasActiveFocus());
    EXPECT_EQ(caret("prompt"), text.size());
    QTest::keyClick(view.get(), 'Z');
    uitest::settle();
    EXPECT_EQ(item("prompt")->property("currentText").toString(), text + "Z");

    // In the left padding beside the second line: its start. The press wins over the
    // caret-at-start of a gained focus.
    press("field", QPointF(20, 10));
    const double secondLineY = 8 + edit->property("contentHeight").toDouble() / 3 * 1.5;
    press("prompt", QPointF(3, secondLineY));
    EXPECT_TRUE(edit->hasActiveFocus());
    EXPECT_EQ(caret("prompt"), text.indexOf("second"));

    // On the text itself, from another editor: where the press was, not the start.
    press("field", QPointF(20, 10));
    press("prompt", QPointF(280, secondLineY));
    EXPECT_EQ(caret("prompt"), text.indexOf("\nthird"));

    // The text keeps its own mouse handling: a double click selects a word.
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, item("prompt")->mapToScene(QPointF(20, secondLineY)).toPoint());
    uitest::settle();
    EXPECT_EQ(edit->property("selectedText").toString(), "second");
}

TEST_F(TextViewFocus, TabOrFocusFromCodePutsTheCaretAtTheStart)
{
    editOf("prompt")->forceActiveFocus();
    editOf("prompt")->setProperty("cursorPosition", 10);
    QQuickItem* field = editOf("field");
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 6), Q_ARG(int, 11));
    QTest::keyClick(view.get(), Qt::Key_Tab);
    uitest::settle();
    ASSERT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(caret("field"), 0);
    EXPECT_EQ(field->property("selectedText").toString(), "");
    // The editor left behind keeps no caret in the middle of its text either.
    EXPECT_EQ(caret("prompt"), 0);

    editOf("prompt")->forceActiveFocus();
    uitest::settle();
    EXPECT_EQ(caret("prompt"), 0);
}

TEST_F(TextViewFocus, FocusThatLeavesWithTheWindowKeepsTheCaret)
{
    press("prompt", QPointF(280, 170));
    ASSERT_EQ(caret("prompt"), 28);
    auto other = uitest::showQml(*engine, "import QtQuick\nRectangle { width: 50; height: 50 }");
    other->requestActivate();
    ASSERT_TRUE(testsupport::waitFor([&] { return !editOf("prompt")->hasActiveFocus(); }));
    view->requestActivate();
    ASSERT_TRUE(testsupport::waitFor([&] { return editOf("prompt")->hasActiveFocus(); }));
    uitest::settle();
    EXPECT_EQ(caret("prompt"), 28);
}

TEST_F(TextViewFocus, FocusRingFadesInShrinkingAndGoesAtOnce)
{
    QQuickItem* ring = uitest::findItem(item("prompt"), "focusRing");
    ASSERT_TRUE(ring);
    // A 4-point accent stroke at half opacity on the box's edge, corners of radius 10.
    EXPECT_EQ(QQmlProperty::read(ring, "border.width").toInt(), 4);
    const QColor stroke = QQmlProperty::read(ring, "border.color").value<QColor>();
    EXPECT_NEAR(stroke.alphaF(), 0.5, 0.01);
    EXPECT_EQ(stroke.rgb() & 0xffffff, QColor("#007aff").rgb() & 0xffffff);
    // The stroke's middle runs on the box's edge.
    EXPECT_EQ(QRectF(ring->x(), ring->y(), ring->width(), ring->height()), QRectF(-2, -2, 304, 204));
    EXPECT_DOUBLE_EQ(QQmlProperty::read(ring, "radius").toDouble(), 12);
    EXPECT_DOUBLE_EQ(ring->opacity(), 0);
    EXPECT_DOUBLE_EQ(ring->scale(), 1.03);

    editOf("prompt")->forceActiveFocus();
    QList<double> scales;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
        scales.append(ring->scale());
        uitest::settle(10);
    }
    EXPECT_DOUBLE_EQ(ring->opacity(), 1);
    EXPECT_DOUBLE_EQ(ring->scale(), 1);
    const bool between = std::any_of(scales.begin(), scales.end(), [](double s) { return s > 1.001 && s < 1.029; });
    EXPECT_TRUE(between) << "the ring did not shrink gradually";

    editOf("field")->forceActiveFocus();
    uitest::settle(5);
    EXPECT_DOUBLE_EQ(ring->opacity(), 0);
    EXPECT_DOUBLE_EQ(ring->scale(), 1.03);
}

} // namespace
