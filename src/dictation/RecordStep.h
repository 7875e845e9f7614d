#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

// The clean-up and record steps: the transcript's times kept within the audio, its text
// cleaned once, and the dictation's meta.json.
class RecordStep {
public:
    // No segment runs past the end of the audio it was recognised from.
    static Transcript clampToDuration(Transcript transcript, double durationSeconds);
    // The record of one dictation under its plan (the language-model answer comes later);
    // durationSeconds: that of the audio written to output.wav.
    static RecordingMetadata build(const DictationPlan& plan, const Transcript& transcript, const QString& cleaned,
                                   qint64 processingMs, double durationSeconds, const std::optional<Model>& voiceModel);
    // Writes folder/meta.json atomically and posts recordingSaved; false when nothing was
    // written.
    static bool save(const RecordingMetadata& record, const QString& folder);
};
