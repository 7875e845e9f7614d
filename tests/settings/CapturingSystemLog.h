#pragma once

#include "app/core/Logging.h"

#include <QStringList>

// Collects the error lines written to the system log while installed.
struct CapturingSystemLog : SystemLog {
    CapturingSystemLog() { SystemLog::install(this); }
    ~CapturingSystemLog() override { SystemLog::install(nullptr); }
    void write(Type type, const QString& message) override
    {
        if (type == Type::error)
            errors.append(message);
    }
    QStringList errors;
};
