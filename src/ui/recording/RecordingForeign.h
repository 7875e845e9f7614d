#pragma once

#include "audio/LevelMeter.h"
#include "context/KeyboardManager.h"
#include "dictation/WhisperState.h"
#include "modes/ModeListModel.h"
#include "modes/ModeManager.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The dictation controller, the keyboard manager, the mode manager and its list, and the
// recorder's levels as typed QML values of Sayloft.Recording (made by the application, never by
// QML).
struct RecordingModeManagerForeign {
    Q_GADGET
    QML_FOREIGN(ModeManager)
    QML_NAMED_ELEMENT(ModeManager)
    QML_UNCREATABLE("The mode manager belongs to the application")
};

struct RecordingWhisperStateForeign {
    Q_GADGET
    QML_FOREIGN(WhisperState)
    QML_NAMED_ELEMENT(WhisperState)
    QML_UNCREATABLE("The dictation controller belongs to the application")
};

struct RecordingKeyboardManagerForeign {
    Q_GADGET
    QML_FOREIGN(KeyboardManager)
    QML_NAMED_ELEMENT(KeyboardManager)
    QML_UNCREATABLE("The keyboard manager belongs to the application")
};

struct RecordingModeListForeign {
    Q_GADGET
    QML_FOREIGN(ModeListModel)
    QML_NAMED_ELEMENT(ModeListModel)
    QML_UNCREATABLE("The mode list belongs to the mode manager")
};

struct RecordingLevelMeterForeign {
    Q_GADGET
    QML_FOREIGN(LevelMeter)
    QML_NAMED_ELEMENT(LevelMeter)
    QML_UNCREATABLE("The levels belong to the recorder")
};
