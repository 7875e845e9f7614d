#pragma once

class QObject;

// Launch at login over the platform's login item; nothing is cached.
namespace LaunchOnLogin {
// True exactly when the login item is enabled.
bool isEnabled();
// Registers (anew, when already enabled) or unregisters the login item. Failures are
// logged and reported; the stored launchOnLogin setting is not touched.
void setEnabled(bool enabled);

// At launch: registers the item when launchOnLogin is on and the item is not enabled.
void applyStoredSetting();
// From then on, follows changes of launchOnLogin until context is destroyed: turning it
// on registers a missing item, turning it off unregisters it.
void followStoredSetting(QObject* context);
} // namespace LaunchOnLogin
