#pragma once

#include "core/ServiceLocator.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>

// Where reported errors go: off until started (error reporting enabled), stopped again when
// the user turns it off. The standard instance sends nothing; the program installs the
// client that posts each report to the endpoint it was started with.
class CrashReporter : public QObject, public ServiceLocator<CrashReporter> {
    Q_OBJECT
public:
    CrashReporter() = default;

    void start(const QUrl& endpoint);
    void stop();
    bool isStarted() const { return started_.load(); }
    QUrl endpoint() const;

    // Takes a report of the error; no effect while stopped. Any thread.
    void captureError(const QString& error);

signals:
    // A report was taken while started (emitted on the capturing thread).
    void captured(const QString& error);

protected:
    // A report taken while started, on the capturing thread. Keeps nothing here.
    virtual void deliver(const QString& error);

private:
    friend ServiceLocator<CrashReporter>;
    static CrashReporter& standard();

    std::atomic<bool> started_{false};
    QUrl endpoint_;
};

// Hands a failure to the error-report client, which keeps it only while error reporting is
// on. Log lines never reach the client on their own: callers report the failures that
// leave the machine.
void reportError(const QString& error);
