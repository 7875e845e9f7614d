#pragma once

// The managers the program's configuration windows are built on, over a private application
// folder and fakes for the desktop's audio and shortcuts.
#include "app/ConfigurationViews.h"
#include "audio/AudioManager.h"
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"
#include "history/HistoryManager.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "platform/audio/FakeAudio.h"
#include "platform/x11/GlobalShortcuts.h"
#include "settings/SettingsManager.h"
#include "support/TestSupport.h"

namespace uitest {

struct ProgramManagers {
    testsupport::TempFolder appFolder{true};
    FakeAudioDeviceControl control;
    FakeSoundPlayer sounds;
    AudioManager audio{control, sounds};
    SettingsManager settings;
    FakeGlobalShortcuts backend;
    ShortcutRegistrar registrar{&backend};
    KeyboardManager keyboard{&registrar};
    ModelManager models;
    ModeManager modes{&models, nullptr, nullptr};
    HistoryManager history;

    sayloft::app::ConfigurationViews::Managers managers()
    {
        return {&settings, &keyboard, &registrar, &audio, &modes, &models, &history};
    }
};

} // namespace uitest
