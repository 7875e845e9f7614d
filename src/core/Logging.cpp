/*
 * Routes Qt log messages to standard error, the system log and an optional sink. install puts
 * handleMessage in place once and sets the starting level; setLogLevel turns a level into category
 * filter rules, so Qt drops disabled lines before the handler runs. The handler makes the text
 * printable, writes it to standard error, passes warnings and worse to SystemLog and calls the
 * sink last. The level is atomic and the sink has a mutex, because messages can arrive on any
 * thread.
 */
#include "core/Logging.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <syslog.h>

Q_LOGGING_CATEGORY(lcCore, "sayloft.core", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "sayloft.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "sayloft.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "sayloft.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngines, "sayloft.engines", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDiarization, "sayloft.diarization", QtInfoMsg)
Q_LOGGING_CATEGORY(lcContext, "sayloft.context", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModels, "sayloft.models", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModes, "sayloft.modes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "sayloft.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDictation, "sayloft.dictation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "sayloft.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "sayloft.app", QtInfoMsg)

namespace {

class Syslog final : public SystemLog {
public:
    // The message is an argument to a fixed "%s" format, so percent signs in it are not read as
    // conversions.
    void write(Type type, const QString& message) override
    {
        ::syslog(type == Type::error ? LOG_ERR : LOG_WARNING, "%s", message.toUtf8().constData());
    }
};

std::atomic<Logging::LogLevel> currentLevel{Logging::LogLevel::info};
std::mutex sinkMutex;
std::function<void(const Logging::Message&)> sink;
QtMessageHandler previousHandler = nullptr;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fatal";
    }
    return "info";
}

// Control characters are written as escapes: a NUL or an escape sequence of a link reaches
// no terminal or log as it is, and a line break cannot forge a line of its own.
QString printable(const QString& text)
{
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!isControl(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            out += c.unicode() < 0x80 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                      : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString text = printable(message);
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    // All three values go into one arg call, so a "%1" inside the message text is not replaced by
    // a later value.
    const QByteArray line
        = QStringLiteral("[sayloft] %1 %2: %3\n").arg(QLatin1String(levelName(type)), category, text).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (type == QtWarningMsg)
        SystemLog::current().write(SystemLog::Type::warning, category + QStringLiteral(": ") + text);
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        SystemLog::current().write(SystemLog::Type::error, category + QStringLiteral(": ") + text);
    // The sink is copied and then called outside the lock, so a sink that itself logs or calls
    // setSink does not deadlock on the mutex. A replaced sink may still run for a message already
    // under way.
    std::function<void(const Logging::Message&)> s;
    {
        std::lock_guard lock(sinkMutex);
        s = sink;
    }
    if (s)
        s(Logging::Message{type, category, text});
}

// A level lets through its own severity and those above it: info gives debug=false, info=true,
// warning=true and critical=true, while none turns all four off.
QString filterRules(Logging::LogLevel level)
{
    using L = Logging::LogLevel;
    const bool debug = level == L::debug;
    const bool info = debug || level == L::info;
    const bool failures = level != L::none;
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("sayloft.*.debug=%1\nsayloft.*.info=%2\nsayloft.*.warning=%3\nsayloft.*.critical=%3")
        .arg(b(debug), b(info), b(failures));
}

} // namespace

namespace Logging {

std::optional<LogLevel> levelFromRaw(int raw)
{
    // The range has to match the enum's values, since the cast checks nothing.
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<LogLevel>(raw);
}

std::optional<LogLevel> levelFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("debug"))
        return LogLevel::debug;
    if (n == QLatin1String("info"))
        return LogLevel::info;
    if (n == QLatin1String("error"))
        return LogLevel::error;
    if (n == QLatin1String("none"))
        return LogLevel::none;
    return std::nullopt;
}

LogLevel logLevel()
{
    return currentLevel.load();
}

void setLogLevel(LogLevel level)
{
    currentLevel.store(level);
    QLoggingCategory::setFilterRules(filterRules(level));
}

void install()
{
    static std::once_flag once;
    // Runs once, so a later install, such as the one in setSink, does not reset a level chosen
    // since. An unset or unknown name falls back to info.
    std::call_once(once, [] {
        previousHandler = qInstallMessageHandler(handleMessage);
        setLogLevel(levelFromName(qEnvironmentVariable("SAYLOFT_LOG_LEVEL")).value_or(LogLevel::info));
    });
}

void setSink(std::function<void(const Message&)> s)
{
    // The sink is fed by the handler alone, so that has to be in place first. An empty function
    // switches the sink off.
    install();
    std::lock_guard lock(sinkMutex);
    sink = std::move(s);
}

} // namespace Logging

SystemLog& SystemLog::standard()
{
    static Syslog syslogBackend;
    return syslogBackend;
}
