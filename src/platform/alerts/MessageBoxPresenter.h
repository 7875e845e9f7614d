#pragma once

#include "platform/alerts/AlertPresenter.h"

#include <QList>
#include <QPointer>

class QMessageBox;

// Alerts as QMessageBox dialogs. An alert opened while others are open goes below the
// newest one's message and a step to the right, so that the message of every open alert
// stays readable whatever their sizes.
class MessageBoxPresenter final : public AlertPresenter {
public:
    void show(Style style, const QString& title, const QString& informative) override;
    int ask(Style style, const QString& title, const QString& informative, const QStringList& buttons) override;
    std::unique_ptr<WaitingAlert> showWaiting(Style style, const QString& windowTitle, const QString& title,
                                              const QString& informative, const QString& button) override;

private:
    // Makes a message box an alert as the others are: plain texts, above every other
    // window, clear of the alerts already open.
    void prepare(QMessageBox& box);
    void placeClearOfOpenAlerts(QMessageBox& box);

    QList<QPointer<QMessageBox>> open_;
};
