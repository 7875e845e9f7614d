/*
 * Drives the presenter with real message boxes and looks for them among the application's
 * top-level widgets, as the presenter hands out no box itself. One test ends a waiting alert by
 * its button and then by close(), expecting the same single signal. The other leaves a waiting
 * alert open and asks a second question over it, checking where that one opens and which answer
 * comes back.
 */
#include "platform/alerts/MessageBoxPresenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Finds a box by its exact message, so alerts open together need different texts. A box that
// exists but is hidden doesn't count, and the result is then null.
QMessageBox* shownBox(const QString& text)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

// A label that isn't there reads as an empty text, so the comparison fails instead of the test
// crashing.
QString labelText(const QMessageBox& box, const char* name)
{
    const auto* label = box.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

} // namespace

// A waiting alert is shown at once, above other windows and with its texts as they are; its
// button or close() ends it once, and destroying it takes it off the screen.
TEST(MessageBoxPresenter, AWaitingAlertStaysOpenUntilItsButtonOrClose)
{
    MessageBoxPresenter presenter;
    for (const bool byButton : {true, false}) {
        std::unique_ptr<WaitingAlert> alert = presenter.showWaiting(
            AlertPresenter::Style::warning, QStringLiteral("Sayloft"), QStringLiteral("<b>Waiting</b>"),
            QStringLiteral("<i>a.wav</i>"), QStringLiteral("Stop Waiting"));
        QMessageBox* box = shownBox(QStringLiteral("<b>Waiting</b>"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Sayloft"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(labelText(*box, "qt_msgbox_informativelabel"), QStringLiteral("<i>a.wav</i>"));
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        ASSERT_TRUE(box->button(QMessageBox::Cancel));
        EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Stop Waiting"));
        // The spy must listen before the alert ends, as the signal is expected by the time click()
        // or close() returns.
        QSignalSpy finished(alert.get(), &WaitingAlert::finished);
        if (byButton)
            box->button(QMessageBox::Cancel)->click();
        else
            alert->close();
        EXPECT_EQ(finished.count(), 1) << byButton;
        alert.reset();
        EXPECT_FALSE(shownBox(QStringLiteral("<b>Waiting</b>")));
    }
}

// An alert asked while another is open goes below the open one's message and a step to the
// right; the answer is the index of the button that ended it.
TEST(MessageBoxPresenter, AnAlertOpensClearOfTheOpenOneAndAnswersWithItsButton)
{
    MessageBoxPresenter presenter;
    const std::unique_ptr<WaitingAlert> first
        = presenter.showWaiting(AlertPresenter::Style::warning, QString(), QStringLiteral("First"),
                                QStringLiteral("The first alert's message"), QStringLiteral("Stop"));
    QMessageBox* open = shownBox(QStringLiteral("First"));
    ASSERT_TRUE(open);
    // Lets the first box be laid out and placed before its geometry is read.
    QApplication::processEvents();
    const auto* informative = open->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    const int messageBottom = informative->mapToGlobal(QPoint(0, informative->height())).y();

    std::optional<QPoint> at;
    // Queued before ask(), which returns only with an answer, so this runs while the second box is
    // open. The position is read before the click, which ends the box.
    QTimer::singleShot(0, [&] {
        QMessageBox* second = shownBox(QStringLiteral("Second"));
        if (!second)
            return;
        at = second->frameGeometry().topLeft();
        for (QAbstractButton* button : second->buttons())
            if (button->text() == QStringLiteral("No"))
                button->click();
    });
    const int answer = presenter.ask(AlertPresenter::Style::critical, QStringLiteral("Second"), QString(),
                                     {QStringLiteral("Yes"), QStringLiteral("No")});
    ASSERT_TRUE(at);
    // "No" is second in the list given, hence 1: an index into that list, not a button code of
    // Qt's.
    EXPECT_EQ(answer, 1);
    EXPECT_GT(at->y(), messageBottom);
    EXPECT_EQ(at->x(), open->frameGeometry().left() + 32);
}
