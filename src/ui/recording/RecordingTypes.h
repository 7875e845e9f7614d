#pragma once

#include "dictation/RecordingState.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The dictation controller's state as the QML type RecordingState
// (RecordingState.Recording).
namespace RecordingStateForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(RecordingStateNS)
QML_NAMED_ELEMENT(RecordingState)
} // namespace RecordingStateForeign

// Enumerations of the recording window itself. QML reads them scoped only
// (RecordingTypes.RecordingViewState.Ready): unscoped, the keys the enumerations share
// (ModeSwitch) would clash.
namespace RecordingTypes {
Q_NAMESPACE
QML_ELEMENT
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

enum class DisplayState { None, ModeSwitch, CancelRecording };
Q_ENUM_NS(DisplayState)

// The one face the recording window shows. NoFace: nothing applies (never reached).
enum class RecordingViewState { ModeSwitch, Wave, Print, Cancel, Ready, Realtime, NoFace };
Q_ENUM_NS(RecordingViewState)
} // namespace RecordingTypes

// Key of the built-in Loft Mode.
inline constexpr char kLoftModeKey[] = "qz-loft-v1";
