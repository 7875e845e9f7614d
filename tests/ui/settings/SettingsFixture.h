/*
 * Builds a complete settings window model on temporary folders and fake services, so that tests
 * can change settings and read the effects back. The constructor first resets the defaults and
 * redirects the folders, then loads the settings, sets up shortcuts and devices, and creates the
 * window last because it is given pointers to the others. The window's callbacks only raise
 * counters, from which a test sees that a reload, a history opening or a folder switch was asked
 * for.
 */
#pragma once

// A settings window over a temporary application folder and config folder, with a
// registrar on a fake desktop and a fake device list.
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"
#include "settings/DiagnosticsSettings.h"
#include "settings/LaunchOnLogin.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"
#include "platform/audio/FakeAudio.h"
#include "support/TestSupport.h"
#include "ui/settings/SettingsSources.h"
#include "ui/settings/SettingsWindow.h"

#include <QTemporaryDir>
#include <memory>

namespace settingstest {

class FakeDevices final : public AudioDeviceSource {
public:
    FakeAudioDeviceControl control;
    // Built from control, so control has to stay declared before it.
    AudioDeviceList list{control};
    QStringList managerChoices;
    int refreshes = 0;
    AudioDeviceList* deviceList() const override { return const_cast<AudioDeviceList*>(&list); }
    void refresh() override { ++refreshes; }
    void setSelectedDeviceID(const QString& uniqueID) override { managerChoices << uniqueID; }
    // The sound server reports these devices and the manager reads them again.
    void rebuild(QList<AudioDevice> devices)
    {
        // loadDevices takes its devices from control, so the new sources have to be in place
        // before the call.
        control.sources = std::move(devices);
        list.loadDevices();
    }
};

struct Fixture {
    QTemporaryDir config;
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    std::unique_ptr<testsupport::TempFolder> appLocation;
    SettingsManager settings;
    FakeGlobalShortcuts desktop;
    ShortcutRegistrar registrar{&desktop};
    KeyboardManager keyboard{&registrar};
    KeyboardShortcuts shortcuts{&keyboard, &registrar};
    FakeDevices devices;
    // As in the application, the login item and the error-report client follow the stored
    // settings while it lives.
    QObject settingsFollowers;
    int modeReloads = 0;
    int historyOpenings = 0;
    int folderSwitches = 0;
    std::unique_ptr<SettingsWindow> window;

    Fixture()
    {
        testsupport::resetUserDefaults();
        // Set before the followers and the window exist, because the login item is written below
        // this folder.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        appLocation = std::make_unique<testsupport::TempFolder>(true);
        LaunchOnLogin::followStoredSetting(&settingsFollowers);
        DiagnosticsSettings::followErrorReporting(&settingsFollowers);
        settings.load();
        keyboard.setupShortcuts();
        for (const QString& name : {KeyboardManager::toggleRecording, KeyboardManager::changeMode})
            registrar.onKeyDown(name, [] {});
        devices.rebuild({{1, QStringLiteral("mic-1"), QStringLiteral("Built-in Microphone"), 1, 48000},
                         {2, QStringLiteral("usb-2"), QStringLiteral("USB Headset"), 1, 48000}});
        window = std::make_unique<SettingsWindow>(SettingsWindow::Services{
            &settings, &shortcuts, &devices, [this] { ++modeReloads; }, [this] { ++historyOpenings; },
            [this] { ++folderSwitches; }, true, QStringLiteral("2.0")});
    }
    ~Fixture()
    {
        // The window goes while its services and the temporary config folder are still in force;
        // only then is the environment put back.
        window.reset();
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    QString appFolder() const { return QDir(appLocation->path()).filePath(QStringLiteral("sayloft")); }
};

} // namespace settingstest
