/*
 * Brings the platform's login item in line with the stored launchOnLogin flag. The flag is
 * compared with the live status at launch and on each later change, and setEnabled runs only where
 * the two differ.
 */
#include "settings/LaunchOnLogin.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "platform/autostart/LoginItemService.h"
#include "settings/UserDefaults.h"

namespace LaunchOnLogin {

bool isEnabled()
{
    return LoginItemService::current().status() == LoginItemService::Status::enabled;
}

void setEnabled(bool enabled)
{
    LoginItemService& service = LoginItemService::current();
    if (enabled) {
        // The result is dropped because registerItem below reports a failure of its own.
        if (service.status() == LoginItemService::Status::enabled)
            (void)service.unregisterItem(); // registered anew below
        if (const auto error = service.registerItem()) {
            qCCritical(lcSettings).noquote() << QStringLiteral("Failed to enable launch at login: ") + *error;
            reportError(*error);
        }
        return;
    }
    if (const auto error = service.unregisterItem()) {
        qCCritical(lcSettings).noquote() << QStringLiteral("Failed to disable launch at login: ") + *error;
        reportError(*error);
    }
}

void applyStoredSetting()
{
    // Works one way only: a flag that is off leaves an enabled item registered at launch.
    if (UserDefaults::current().boolValue(SettingsKey::launchOnLogin) && !isEnabled())
        setEnabled(true);
}

void followStoredSetting(QObject* context)
{
    UserDefaults::current().observe(QString::fromLatin1(SettingsKey::launchOnLogin), context, [](const QVariant&) {
        const bool on = UserDefaults::current().boolValue(SettingsKey::launchOnLogin);
        // Without the status check, storing "on" twice would unregister and register a working
        // item.
        if (on && !isEnabled())
            setEnabled(true);
        else if (!on && isEnabled())
            setEnabled(false);
    });
}

} // namespace LaunchOnLogin
