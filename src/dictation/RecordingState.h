#pragma once

#include <QObject>

namespace RecordingStateNS {
Q_NAMESPACE
// The dictation controller's state.
enum class RecordingState { initializing, ready, recording, processing, printing, complete };
Q_ENUM_NS(RecordingState)
} // namespace RecordingStateNS
using RecordingStateNS::RecordingState;

const char* recordingStateName(RecordingState state);
