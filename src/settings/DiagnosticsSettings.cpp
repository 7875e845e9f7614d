/*
 * Carries the stored diagnostics settings over to the logger and the crash reporter, and does so
 * again for error reporting whenever its switch changes.
 */
#include "settings/DiagnosticsSettings.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "settings/UserDefaults.h"

#include <QUrl>

namespace DiagnosticsSettings {

void applyLogLevel()
{
    // A non-empty environment variable wins over the stored level, which is then not even read. A
    // stored name that yields no level changes nothing.
    if (!qEnvironmentVariableIsEmpty("SAYLOFT_LOG_LEVEL"))
        return;
    if (const auto level = Logging::levelFromName(UserDefaults::current().stringValue(SettingsKey::logLevel)))
        Logging::setLogLevel(*level);
}

void applyErrorReporting()
{
    if (!UserDefaults::current().boolValue(SettingsKey::errorLoggingEnabled)) {
        CrashReporter::current().stop();
        return;
    }
    const QUrl endpoint(UserDefaults::current().stringValue(SettingsKey::crashReportEndpoint));
    if (endpoint.isValid() && !endpoint.isEmpty())
        CrashReporter::current().start(endpoint);
}

void followErrorReporting(QObject* context)
{
    UserDefaults::current().observe(QString::fromLatin1(SettingsKey::errorLoggingEnabled), context,
                                    [](const QVariant&) {
                                        // Applied before the signal, so that directly connected
                                        // slots run after the reporter was updated.
                                        applyErrorReporting();
                                        emit Notifications::hub().toggleErrorTracking();
                                    });
}

} // namespace DiagnosticsSettings
