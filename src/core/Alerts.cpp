#include "core/Alerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <atomic>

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

// An alert opened while others are open goes below the newest one's message and a step to
// the right, frame to frame, so that the message of every open alert stays readable
// whatever their sizes; it stays on the screen. It leaves the list when it closes.
void placeClearOfOpenAlerts(QMessageBox& box)
{
    static QList<QPointer<QMessageBox>> open;
    open.removeAll(nullptr);
    QMessageBox* newest = nullptr;
    for (const QPointer<QMessageBox>& other : open)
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
    open.append(&box);
    QObject::connect(&box, &QDialog::finished, &box, [&box] { open.removeAll(&box); });
}

class MessageBoxPresenter final : public AlertPresenter {
public:
    void show(Style style, const QString& title, const QString& informative) override
    {
        QMessageBox box(iconFor(style), QString(), title, QMessageBox::Ok);
        box.setInformativeText(informative);
        prepareAlertBox(box);
        box.exec();
    }

    int ask(Style style, const QString& title, const QString& informative, const QStringList& buttons) override
    {
        QMessageBox box(iconFor(style), QString(), title);
        box.setInformativeText(informative);
        QList<QAbstractButton*> added;
        for (const QString& label : buttons)
            added.push_back(box.addButton(label, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        prepareAlertBox(box);
        box.exec();
        return int(added.indexOf(box.clickedButton()));
    }
};

std::atomic<AlertPresenter*> installed{nullptr};

void showOnMain(AlertPresenter::Style style, const QString& title, const std::optional<QString>& message)
{
    const QString informative = message.value_or(QString());
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [style, title, informative] { AlertPresenter::current().show(style, title, informative); },
        Qt::QueuedConnection);
}

} // namespace

AlertPresenter& AlertPresenter::current()
{
    static MessageBoxPresenter defaultPresenter;
    AlertPresenter* p = installed.load();
    return p ? *p : defaultPresenter;
}

void AlertPresenter::install(AlertPresenter* presenter)
{
    installed.store(presenter);
}

void showErrorAlert(const QString& title, const std::optional<QString>& message)
{
    showOnMain(AlertPresenter::Style::critical, title, message);
}

void showInfoAlert(const QString& title, const std::optional<QString>& message)
{
    showOnMain(AlertPresenter::Style::informational, title, message);
}

void prepareAlertBox(QMessageBox& box)
{
    showPlainly(box);
    // The recording window stays on top of other windows; an alert goes above it too, so
    // that its text is never hidden.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    placeClearOfOpenAlerts(box);
    box.raise();
    box.activateWindow();
}

bool confirmCancelRecording()
{
    const int answer = AlertPresenter::current().ask(AlertPresenter::Style::warning,
                                                     QStringLiteral("Are you sure you want to cancel the recording?"),
                                                     QStringLiteral("Your recording will be deleted permanently."),
                                                     {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    return answer == 0;
}
