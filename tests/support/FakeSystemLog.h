#pragma once

#include "core/Logging.h"

#include <QList>
#include <QString>
#include <mutex>

// Stands in for the system log while alive and keeps what it receives; the message handler
// that writes to it is installed with it.
class FakeSystemLog final : public SystemLog {
public:
    struct Line {
        Type type;
        QString text; // "category: text"
    };

    FakeSystemLog()
    {
        Logging::install();
        SystemLog::install(this);
    }
    ~FakeSystemLog() override { SystemLog::install(nullptr); }

    void write(Type type, const QString& message) override
    {
        std::lock_guard lock(mutex_);
        lines_.append({type, message});
    }

    QList<Line> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Whether any received line contains the text.
    bool received(const QString& text) const
    {
        for (const Line& line : lines())
            if (line.text.contains(text))
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    QList<Line> lines_;
};
