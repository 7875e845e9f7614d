#include "dictation/RecordingState.h"

const char* recordingStateName(RecordingState state)
{
    switch (state) {
    case RecordingState::initializing: return "initializing";
    case RecordingState::ready: return "ready";
    case RecordingState::recording: return "recording";
    case RecordingState::processing: return "processing";
    case RecordingState::printing: return "printing";
    case RecordingState::complete: return "complete";
    }
    return "unknown";
}
