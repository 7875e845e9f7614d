/*
 * Maps each controller state to a fixed lower-case word, with "unknown" for a value outside the
 * enum.
 */
#include "dictation/RecordingState.h"

const char* recordingStateName(RecordingState state)
{
    switch (state) {
    case RecordingState::Initializing: return "initializing";
    case RecordingState::Ready: return "ready";
    case RecordingState::Recording: return "recording";
    case RecordingState::Processing: return "processing";
    case RecordingState::Printing: return "printing";
    case RecordingState::Complete: return "complete";
    }
    // Reached only by a value cast from outside the enum.
    return "unknown";
}
