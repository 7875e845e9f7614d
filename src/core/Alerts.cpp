#include "core/Alerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <atomic>

namespace {

constexpr int kCascadeStep = 32; // as the normal windows cascade

// Texts are shown as they are: a server's answer is never read as markup.
class MessageBoxPresenter final : public AlertPresenter {
public:
    void show(Style style, const QString& title, const QString& informative) override
    {
        QMessageBox box(iconFor(style), QString(), title, QMessageBox::Ok);
        plain(box, informative);
        raiseAboveEverything(box);
        box.exec();
    }

    int ask(Style style, const QString& title, const QString& informative, const QStringList& buttons) override
    {
        QMessageBox box(iconFor(style), QString(), title);
        plain(box, informative);
        QList<QAbstractButton*> added;
        for (const QString& label : buttons)
            added.push_back(box.addButton(label, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        raiseAboveEverything(box);
        box.exec();
        return int(added.indexOf(box.clickedButton()));
    }

private:
    // The recording window stays on top of other windows; an alert goes above it too, so
    // its text is never hidden.
    static void raiseAboveEverything(QMessageBox& box)
    {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        cascade(box);
        box.raise();
        box.activateWindow();
    }

    // An alert shown while others are open opens offset from the newest one, not exactly
    // over it; it leaves the list when it closes.
    static void cascade(QMessageBox& box)
    {
        static QList<QPointer<QMessageBox>> open;
        open.removeAll(nullptr);
        QMessageBox* newest = nullptr;
        for (const QPointer<QMessageBox>& other : open)
            if (other->isVisible())
                newest = other;
        if (newest) {
            box.show(); // sized and placed; exec() keeps a moved dialog where it is
            box.move(newest->pos() + QPoint(kCascadeStep, kCascadeStep));
        }
        open.append(&box);
        QObject::connect(&box, &QDialog::finished, &box, [&box] { open.removeAll(&box); });
    }

    static void plain(QMessageBox& box, const QString& informative)
    {
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(informative);
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }

    static QMessageBox::Icon iconFor(Style style)
    {
        switch (style) {
        case Style::critical: return QMessageBox::Critical;
        case Style::warning: return QMessageBox::Warning;
        case Style::informational: return QMessageBox::Information;
        }
        return QMessageBox::NoIcon;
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

bool confirmCancelRecording()
{
    const int answer = AlertPresenter::current().ask(AlertPresenter::Style::warning,
                                                     QStringLiteral("Are you sure you want to cancel the recording?"),
                                                     QStringLiteral("Your recording will be deleted permanently."),
                                                     {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    return answer == 0;
}
