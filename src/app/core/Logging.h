#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

// The application log. Levels: debug < info < error < none. User content (selected
// text, prompts, transcripts, model answers, URLs) is logged only at debug.
class Logging {
public:
    enum class LogLevel : int { debug = 1, info = 2, error = 3, none = 4 };
    static std::optional<LogLevel> levelFromRaw(int raw);
    static std::optional<LogLevel> levelFromName(const QString& name);

    static Logging& shared();

    LogLevel logLevel() const { return level_.load(); }
    void setLogLevel(LogLevel level) { level_.store(level); }
    // When set, receives each joined message instead of standard output.
    void setLoggingCallback(std::function<void(const QString&)> callback);

    // Joins the items with separator; prints "[sayloft] " + text + terminator, or hands
    // the bare text to the callback.
    void log(const QStringList& items, const QString& separator = QStringLiteral(" "),
             const QString& terminator = QStringLiteral("\n"));

    template <typename... Args> static void debug(const Args&... args) { emitAt(LogLevel::debug, args...); }
    template <typename... Args> static void info(const Args&... args) { emitAt(LogLevel::info, args...); }
    template <typename... Args> static void error(const Args&... args) { emitAt(LogLevel::error, args...); }

    // With an explicit separator and terminator.
    static void debugSep(const QStringList& items, const QString& separator, const QString& terminator = QStringLiteral("\n"));
    static void infoSep(const QStringList& items, const QString& separator, const QString& terminator = QStringLiteral("\n"));
    static void errorSep(const QStringList& items, const QString& separator, const QString& terminator = QStringLiteral("\n"));

    static bool enabled(LogLevel level);

    // Text of one logged item, the way print would write it.
    static QString describe(const QString& v) { return v; }
    static QString describe(const char* v) { return QString::fromUtf8(v); }
    static QString describe(const std::string& v) { return QString::fromStdString(v); }
    static QString describe(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }
    static QString describe(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString describe(const QVariant& v) { return v.toString(); }
    static QString describe(const QByteArray& v) { return QString::fromUtf8(v); }
    template <typename T>
    static std::enable_if_t<std::is_arithmetic_v<T>, QString> describe(T v)
    {
        if constexpr (std::is_floating_point_v<T>) {
            std::ostringstream s;
            s << v;
            return QString::fromStdString(s.str());
        } else {
            return QString::number(v);
        }
    }

private:
    template <typename... Args> static void emitAt(LogLevel level, const Args&... args)
    {
        if (!enabled(level))
            return;
        shared().log(QStringList{describe(args)...});
    }

    std::atomic<LogLevel> level_{LogLevel::info};
    std::mutex callbackMutex_;
    std::function<void(const QString&)> callback_;
};

// Print "INFO: "/"ERROR: " + message to standard output and the bare message to the
// system log; independent of the log level.
void logInfo(const QString& message);
void logError(const QString& message);

// Hands an error to the crash-report client; no effect unless error reporting is on.
void reportError(const QString& error);

// The system log (syslog(3)) behind logInfo/logError; tests replace it.
class SystemLog {
public:
    enum class Type { info, error };
    virtual ~SystemLog() = default;
    virtual void write(Type type, const QString& message) = 0;
    static SystemLog& current();
    static void install(SystemLog* log); // nullptr restores syslog
};
