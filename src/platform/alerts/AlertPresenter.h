#pragma once

#include "core/ServiceLocator.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// An alert that stays open while the caller waits for something, until its one button is
// pressed or the caller closes it.
class WaitingAlert : public QObject {
    Q_OBJECT
public:
    // Closes the alert as its button would.
    virtual void close() = 0;

signals:
    // The alert was closed, by its button or by close().
    void finished();
};

// Where alerts are shown, on the main thread: message boxes above every other window, their
// texts shown as they are (never read as markup), each opened clear of the alerts already
// open. Tests install a recorder.
class AlertPresenter : public ServiceLocator<AlertPresenter> {
public:
    enum class Style { critical, informational, warning };
    virtual ~AlertPresenter() = default;
    // Blocks until the alert is dismissed.
    virtual void show(Style style, const QString& title, const QString& informative) = 0;
    // Blocks until a button ends the alert; returns that button's index.
    virtual int ask(Style style, const QString& title, const QString& informative, const QStringList& buttons) = 0;
    // Opens an alert and returns at once; destroying it closes it.
    virtual std::unique_ptr<WaitingAlert> showWaiting(Style style, const QString& windowTitle, const QString& title,
                                                      const QString& informative, const QString& button)
        = 0;

private:
    friend ServiceLocator<AlertPresenter>;
    static AlertPresenter& standard(); // message boxes
};
