#pragma once

#include "core/ServiceLocator.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <optional>

// One category per subsystem. Write with qCDebug/qCInfo/qCWarning/qCCritical. User content
// (selected text, clipboard, prompts, transcripts, model answers, addresses) only at debug,
// which reaches standard error alone; critical is for failures. A failure that should reach
// error reporting is handed to reportError (core/CrashReporter.h) as well.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcEngines)
Q_DECLARE_LOGGING_CATEGORY(lcDiarization)
Q_DECLARE_LOGGING_CATEGORY(lcContext)
Q_DECLARE_LOGGING_CATEGORY(lcModels)
Q_DECLARE_LOGGING_CATEGORY(lcModes)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcDictation)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace Logging {

// The `logLevel` setting: debug < info < error (warnings and failures) < none.
enum class LogLevel : int { debug = 1, info = 2, error = 3, none = 4 };
std::optional<LogLevel> levelFromRaw(int raw);
std::optional<LogLevel> levelFromName(const QString& name);

LogLevel logLevel();
// Sets the filter of every sayloft.* category.
void setLogLevel(LogLevel level);

// Installs the message handler (level, category and text of every enabled line to standard
// error; warnings and failures alone to the system log) and the level of SAYLOFT_LOG_LEVEL.
// Idempotent.
void install();

struct Message {
    QtMsgType type;
    QString category;
    QString text;
};
// While set, every message of an enabled category also reaches the sink (tests).
void setSink(std::function<void(const Message&)> sink);

} // namespace Logging

// The system log behind the message handler (syslog(3) unless a test installed another). It
// receives warnings and failures only, so the debug lines that carry user content never reach it.
class SystemLog : public ServiceLocator<SystemLog> {
public:
    enum class Type { warning, error };
    virtual ~SystemLog() = default;
    virtual void write(Type type, const QString& message) = 0;

private:
    friend ServiceLocator<SystemLog>;
    static SystemLog& standard(); // syslog(3)
};
