#include "platform/alerts/MessageBoxPresenter.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

constexpr int kCascadeStep = 32; // to the right, as the normal windows cascade
constexpr int kGap = 8;

QMessageBox::Icon iconFor(AlertPresenter::Style style)
{
    switch (style) {
    case AlertPresenter::Style::critical: return QMessageBox::Critical;
    case AlertPresenter::Style::warning: return QMessageBox::Warning;
    case AlertPresenter::Style::informational: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Texts are shown as they are: a server's answer or a file's name is never read as markup.
void showPlainly(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

// The bottom of an alert's message (its title and its informative text) on the screen.
int messageBottom(const QMessageBox& box)
{
    int bottom = box.geometry().top();
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        if (auto* label = box.findChild<QLabel*>(QLatin1String(name)); label && label->isVisible())
            bottom = std::max(bottom, label->mapToGlobal(QPoint(0, label->height())).y());
    return bottom;
}

// Keys another program holds with a passive grab (a stopped instance holds Escape while it
// records) would go to it, not to the alert: while the alert is the active window it holds
// the keyboard itself.
class KeyboardWhileActive final : public QObject {
public:
    explicit KeyboardWhileActive(QWidget& window)
        : QObject(&window)
        , window_(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && window_.windowHandle()) {
            if (event->type() == QEvent::WindowActivate)
                window_.windowHandle()->setKeyboardGrabEnabled(true);
            else if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)
                window_.windowHandle()->setKeyboardGrabEnabled(false);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

class MessageBoxWaitingAlert final : public WaitingAlert {
public:
    explicit MessageBoxWaitingAlert(std::unique_ptr<QMessageBox> box)
        : box_(std::move(box))
    {
        connect(box_.get(), &QMessageBox::finished, this, &WaitingAlert::finished);
    }

    void close() override { box_->reject(); }

private:
    std::unique_ptr<QMessageBox> box_;
};

} // namespace

AlertPresenter& AlertPresenter::standard()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

void MessageBoxPresenter::show(Style style, const QString& title, const QString& informative)
{
    QMessageBox box(iconFor(style), QString(), title, QMessageBox::Ok);
    box.setInformativeText(informative);
    prepare(box);
    box.exec();
}

int MessageBoxPresenter::ask(Style style, const QString& title, const QString& informative, const QStringList& buttons)
{
    QMessageBox box(iconFor(style), QString(), title);
    box.setInformativeText(informative);
    QList<QAbstractButton*> added;
    for (const QString& label : buttons)
        added.push_back(box.addButton(label, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    prepare(box);
    box.exec();
    return int(added.indexOf(box.clickedButton()));
}

std::unique_ptr<WaitingAlert> MessageBoxPresenter::showWaiting(Style style, const QString& windowTitle,
                                                               const QString& title, const QString& informative,
                                                               const QString& button)
{
    auto box = std::make_unique<QMessageBox>(iconFor(style), windowTitle, title);
    box->setInformativeText(informative);
    box->setStandardButtons(QMessageBox::Cancel);
    box->button(QMessageBox::Cancel)->setText(button);
    prepare(*box);
    new KeyboardWhileActive(*box);
    box->show();
    return std::make_unique<MessageBoxWaitingAlert>(std::move(box));
}

void MessageBoxPresenter::prepare(QMessageBox& box)
{
    showPlainly(box);
    // The recording window stays on top of other windows; an alert goes above it too, so
    // that its text is never hidden.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    placeClearOfOpenAlerts(box);
    box.raise();
    box.activateWindow();
}

// An alert opened while others are open goes below the newest one's message and a step to
// the right, frame to frame; it stays on the screen. It leaves the list when it closes.
void MessageBoxPresenter::placeClearOfOpenAlerts(QMessageBox& box)
{
    open_.removeAll(nullptr);
    QMessageBox* newest = nullptr;
    for (const QPointer<QMessageBox>& other : open_)
        if (other->isVisible())
            newest = other;
    if (newest) {
        box.adjustSize();
        const QRect newestFrame = newest->frameGeometry();
        // The window manager frames this one as it framed the newest.
        const QMargins frame(
            newest->geometry().left() - newestFrame.left(), newest->geometry().top() - newestFrame.top(),
            newestFrame.right() - newest->geometry().right(), newestFrame.bottom() - newest->geometry().bottom());
        const QSize size = box.size().grownBy(frame);
        QPoint at(newestFrame.left() + kCascadeStep, messageBottom(*newest) + kGap);
        if (const QScreen* screen = newest->screen()) {
            const QRect area = screen->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        }
        box.move(at); // the frame's position; exec() keeps a moved dialog where it is
    }
    open_.append(&box);
    QObject::connect(&box, &QDialog::finished, &box, [this, &box] { open_.removeAll(&box); });
}
