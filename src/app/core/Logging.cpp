/*
 * Holds two separate routes for messages. The Logging class filters by level in its static helpers
 * and then writes to a callback or to stdout; log() itself checks no level. logInfo() and
 * logError() skip that filter and write to both stdout and the current SystemLog. reportError()
 * goes to the crash reporter alone.
 */
#include "app/core/Logging.h"

#include "app/core/CrashReporter.h"

#include <cstdio>
#include <syslog.h>

// The range is checked before the cast, so 0 or 5 gives no level instead of an invalid enum value.
std::optional<Logging::LogLevel> Logging::levelFromRaw(int raw)
{
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<LogLevel>(raw);
}

// Case and outer spaces are ignored: " Debug " gives debug. The word "none" is a real level,
// unlike the empty result for an unknown name.
std::optional<Logging::LogLevel> Logging::levelFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("debug")) return LogLevel::debug;
    if (n == QLatin1String("info")) return LogLevel::info;
    if (n == QLatin1String("error")) return LogLevel::error;
    if (n == QLatin1String("none")) return LogLevel::none;
    return std::nullopt;
}

Logging& Logging::shared()
{
    // Built once on first use and never deleted, so destructors of other static objects can still
    // log. An unset or unknown environment value leaves the default level.
    static Logging* instance = [] {
        auto* l = new Logging();
        if (auto env = levelFromName(qEnvironmentVariable("SAYLOFT_LOG_LEVEL")))
            l->setLogLevel(*env);
        return l;
    }();
    return *instance;
}

void Logging::setLoggingCallback(std::function<void(const QString&)> callback)
{
    std::lock_guard lock(callbackMutex_);
    callback_ = std::move(callback);
}

bool Logging::enabled(LogLevel level)
{
    const LogLevel threshold = shared().logLevel();
    // The separate test makes a threshold of none block everything, even a message whose own level
    // is none.
    return threshold != LogLevel::none && static_cast<int>(level) >= static_cast<int>(threshold);
}

void Logging::log(const QStringList& items, const QString& separator, const QString& terminator)
{
    const QString text = items.join(separator);
    std::function<void(const QString&)> callback;
    {
        // The callback is copied under the lock and called outside it, so it may log or replace
        // itself without a deadlock. It receives the text without prefix or terminator.
        std::lock_guard lock(callbackMutex_);
        callback = callback_;
    }
    if (callback) {
        callback(text);
        return;
    }
    const QByteArray line = (QStringLiteral("[sayloft] ") + text + terminator).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void Logging::debugSep(const QStringList& items, const QString& separator, const QString& terminator)
{
    if (enabled(LogLevel::debug)) shared().log(items, separator, terminator);
}
void Logging::infoSep(const QStringList& items, const QString& separator, const QString& terminator)
{
    if (enabled(LogLevel::info)) shared().log(items, separator, terminator);
}
void Logging::errorSep(const QStringList& items, const QString& separator, const QString& terminator)
{
    if (enabled(LogLevel::error)) shared().log(items, separator, terminator);
}

namespace {

class Syslog final : public SystemLog {
public:
    // The fixed "%s" keeps percent signs in a message from being read as format codes.
    void write(Type type, const QString& message) override
    {
        ::syslog(type == Type::error ? LOG_ERR : LOG_INFO, "%s", message.toUtf8().constData());
    }
};

std::atomic<SystemLog*> installedLog{nullptr};

// The prefix goes to stdout only; the system log gets the bare message and its type.
void logWithPrefix(const char* prefix, SystemLog::Type type, const QString& message)
{
    const QByteArray line = (QString::fromLatin1(prefix) + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    SystemLog::current().write(type, message);
}

} // namespace

SystemLog& SystemLog::current()
{
    static Syslog syslogBackend;
    SystemLog* log = installedLog.load();
    return log ? *log : syslogBackend;
}

// Only the pointer is kept, so the object must outlive its use; null brings the syslog backend
// back.
void SystemLog::install(SystemLog* log)
{
    installedLog.store(log);
}

void logInfo(const QString& message) { logWithPrefix("INFO: ", SystemLog::Type::info, message); }
void logError(const QString& message) { logWithPrefix("ERROR: ", SystemLog::Type::error, message); }

void reportError(const QString& error)
{
    CrashReporter::shared().captureError(error);
}
