#pragma once

#include <QString>
#include <memory>

class AudioManager;
class AudioManagerDevices;
class HistoryManager;
class KeyboardManager;
class KeyboardShortcuts;
class ModeManager;
class ModelManager;
class SettingsManager;
class SettingsWindow;
class ShortcutRegistrar;

namespace sayloft::app {

class DesktopWindows;

// The views of the windows a user configures the program with (settings with its modes
// and models panes, history, model download, onboarding), plugged into the desktop windows.
class ConfigurationViews {
public:
    struct Managers {
        SettingsManager* settings = nullptr;
        KeyboardManager* keyboard = nullptr;
        ShortcutRegistrar* registrar = nullptr;
        AudioManager* audio = nullptr;
        ModeManager* modes = nullptr;
        ModelManager* models = nullptr;
        HistoryManager* history = nullptr;
    };
    ConfigurationViews(DesktopWindows& windows, Managers managers);
    ~ConfigurationViews();
    // Opens the Settings window on the tab of that id ("configuration", "models", …).
    void openSettingsOn(const QString& tabID);

private:
    DesktopWindows& windows_;
    std::unique_ptr<KeyboardShortcuts> shortcuts_;
    std::unique_ptr<AudioManagerDevices> devices_;
    std::unique_ptr<SettingsWindow> settings_;
};

} // namespace sayloft::app
