#pragma once

#include "core/Logging.h"

#include <QStringList>

// Collects the error lines written to the system log while installed, without the
// "category: " in front.
struct CapturingSystemLog : SystemLog {
    CapturingSystemLog()
    {
        Logging::install();
        SystemLog::install(this);
    }
    ~CapturingSystemLog() override { SystemLog::install(nullptr); }
    void write(Type type, const QString& message) override
    {
        if (type == Type::error)
            errors.append(message.section(QStringLiteral(": "), 1));
    }
    QStringList errors;
};
