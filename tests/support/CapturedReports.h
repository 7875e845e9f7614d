#pragma once

#include "core/CrashReporter.h"

#include <QStringList>
#include <QUrl>
#include <mutex>

// While alive, the report client is started without an endpoint (nothing is sent) and the
// reports it takes are kept.
class CapturedReports {
public:
    CapturedReports()
    {
        connection_ = QObject::connect(
            &CrashReporter::current(), &CrashReporter::captured, &CrashReporter::current(),
            [this](const QString& error) {
                std::lock_guard lock(mutex_);
                errors_.append(error);
            },
            Qt::DirectConnection);
        CrashReporter::current().start(QUrl());
    }
    ~CapturedReports()
    {
        CrashReporter::current().stop();
        QObject::disconnect(connection_);
    }
    CapturedReports(const CapturedReports&) = delete;
    CapturedReports& operator=(const CapturedReports&) = delete;

    QStringList errors() const
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    QMetaObject::Connection connection_;
    mutable std::mutex mutex_;
    QStringList errors_;
};
