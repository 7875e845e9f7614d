/*
 * Passes alert requests to the current AlertPresenter. The two notices are queued to the main
 * thread and return at once, while the cancel question runs on the calling thread and waits for
 * its answer.
 */
#include "platform/alerts/Alerts.h"

#include <QCoreApplication>

namespace {

void showOnMain(AlertPresenter::Style style, const QString& title, const std::optional<QString>& message)
{
    const QString informative = message.value_or(QString());
    auto* app = QCoreApplication::instance();
    // With no application object there is no event loop to queue onto, so the alert is dropped.
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [style, title, informative] { AlertPresenter::current().show(style, title, informative); },
        Qt::QueuedConnection);
}

} // namespace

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
    // Index 0 is Delete; Cancel gives 1, and -1 for no button also keeps the recording.
    return answer == 0;
}
