#pragma once

#include "core/ServiceLocator.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>

class QNetworkAccessManager;

// Error-report client: off until started (error reporting enabled), stopped again when
// the user turns it off, and sends only to its configured endpoint.
class CrashReporter : public QObject, public ServiceLocator<CrashReporter> {
    Q_OBJECT
public:
    CrashReporter() = default;

    void start(const QUrl& endpoint);
    void stop();
    bool isStarted() const { return started_.load(); }

    // Queues a report of the error; no effect while stopped. Any thread.
    void captureError(const QString& error);

signals:
    // A report was taken while started (emitted on the capturing thread).
    void captured(const QString& error);

private:
    friend ServiceLocator<CrashReporter>;
    static CrashReporter& standard();
    void send(const QString& error);

    std::atomic<bool> started_{false};
    QUrl endpoint_;
    QNetworkAccessManager* network_ = nullptr;
};

// Hands a failure to the error-report client, which keeps it only while error reporting is
// on. Log lines never reach the client on their own: callers report the failures that
// leave the machine.
void reportError(const QString& error);
