#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

// The clean-up and record steps: the transcript's times kept within the audio, its text
// cleaned once, and the dictation's record.
class RecordStep {
public:
    // No segment runs past the end of the audio it was recognised from.
    static Transcript clampToDuration(Transcript transcript, double durationSeconds);
    // The record of one dictation under its plan (the language-model answer comes later);
    // durationMs: the length of the output.wav written, 0 when it was not.
    static RecordingMetadata build(const DictationPlan& plan, const Transcript& transcript, const QString& cleaned,
                                   qint64 processingMs, qint64 durationMs);
    // The length of a written output.wav in whole milliseconds (truncated); 0 when it
    // cannot be read.
    static qint64 writtenDurationMs(const QString& wavPath);
};
