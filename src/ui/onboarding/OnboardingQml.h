#pragma once

#include "audio/AudioManager.h"
#include "context/ShortcutRegistrar.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "ui/kit/Windows.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// The application's managers as QML types of this module, for the pages' properties.
struct OnboardingModeManagerForeign {
    Q_GADGET
    QML_FOREIGN(ModeManager)
    QML_NAMED_ELEMENT(ModeManager)
    QML_UNCREATABLE("The application's mode manager is given to the onboarding.")
};

struct OnboardingAudioManagerForeign {
    Q_GADGET
    QML_FOREIGN(AudioManager)
    QML_NAMED_ELEMENT(AudioManager)
    QML_UNCREATABLE("The application's audio manager is given to the onboarding.")
};

struct OnboardingAudioDeviceListForeign {
    Q_GADGET
    QML_FOREIGN(AudioDeviceList)
    QML_NAMED_ELEMENT(AudioDeviceList)
    QML_UNCREATABLE("The input devices belong to the audio manager.")
};

struct OnboardingShortcutRegistrarForeign {
    Q_GADGET
    QML_FOREIGN(ShortcutRegistrar)
    QML_NAMED_ELEMENT(ShortcutRegistrar)
    QML_UNCREATABLE("The application's shortcut registrar is given to the onboarding.")
};

// The onboarding window's content is the type OnboardingView of the module
// Sayloft.Onboarding. Its properties: modeManager, modelManager, audioManager, registrar
// (the shortcut registrar), closeAction (given by the window), and, where the system
// locale's do not serve, preferredLanguages (a list of language tags). The accessibility
// page asks the process-wide accessibility service.
namespace OnboardingQml {
inline constexpr char uri[] = "Sayloft.Onboarding";
inline constexpr char viewType[] = "OnboardingView";
// Prepares an engine for Sayloft.Onboarding (and the modules beneath it).
void prepareEngine(QQmlEngine& engine);
// The window content over the application's managers (none of them owned).
QmlContent content(ModeManager* modeManager, ModelManager* modelManager, AudioManager* audioManager,
                   ShortcutRegistrar* registrar);
} // namespace OnboardingQml
