#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Enumerations the recording window's views read. The values of DictationState and
// DisplayState follow the dictation controller's and the application state's order.
// QML reads them scoped only (RecordingTypes.DictationState.Ready): unscoped, the keys
// the enumerations share (Ready, ModeSwitch) would clash.
namespace RecordingTypes {
Q_NAMESPACE
QML_ELEMENT
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

enum class DictationState { Initializing, Ready, Recording, Processing, Printing, Complete };
Q_ENUM_NS(DictationState)

enum class DisplayState { None, ModeSwitch, CancelRecording };
Q_ENUM_NS(DisplayState)

// The one face the recording window shows. NoFace: nothing applies (never reached).
enum class RecordingViewState { ModeSwitch, Wave, Print, Cancel, Ready, Realtime, NoFace };
Q_ENUM_NS(RecordingViewState)
} // namespace RecordingTypes

// Key of the built-in Loft Mode.
inline constexpr char kLoftModeKey[] = "qz-loft-v1";
