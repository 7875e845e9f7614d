#pragma once

#include <QObject>

namespace RecordingStateNS {
Q_NAMESPACE
// The dictation controller's state. QML reads it by name (RecordingState.Recording).
enum class RecordingState { Initializing, Ready, Recording, Processing, Printing, Complete };
Q_ENUM_NS(RecordingState)
} // namespace RecordingStateNS
using RecordingStateNS::RecordingState;

const char* recordingStateName(RecordingState state);
