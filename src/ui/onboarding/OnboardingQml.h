#pragma once

#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "ui/kit/Windows.h"
#include "ui/onboarding/OnboardingPorts.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// The mode manager as a QML type of this module, for the pages' properties.
struct OnboardingModeManagerForeign {
    Q_GADGET
    QML_FOREIGN(ModeManager)
    QML_NAMED_ELEMENT(ModeManager)
    QML_UNCREATABLE("The application's mode manager is given to the onboarding.")
};

// The onboarding window's content is the type OnboardingView of the module
// Sayloft.Onboarding. Its properties: modeManager, modelManager, microphone
// (MicrophoneAccess), shortcut (DictationShortcut), closeAction (given by the window),
// and, where the defaults do not serve, accessibility (AccessibilityPermission; the
// desktop's accessibility switch), preferredLanguages (PreferredLanguages; the system
// locale) and modelDownloads (VoiceModelDownloads; the model manager's downloads).
namespace OnboardingQml {
inline constexpr char uri[] = "Sayloft.Onboarding";
inline constexpr char viewType[] = "OnboardingView";
// Prepares an engine for Sayloft.Onboarding (and the modules beneath it).
void prepareEngine(QQmlEngine& engine);
// The window content over the application's managers and ports (none of them owned);
// a null accessibility leaves the view's default.
QmlContent content(ModeManager* modeManager, ModelManager* modelManager, MicrophoneAccess* microphone,
                   DictationShortcut* shortcut, AccessibilityPermission* accessibility = nullptr);
} // namespace OnboardingQml
