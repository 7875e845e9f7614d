/*
 * Prepares what is stored about a finished dictation: segment times that fit the recording, the
 * metadata record, and the length read from the written WAV file.
 */
#include "dictation/RecordStep.h"

#include "audio/WavFile.h"

#include <algorithm>

Transcript RecordStep::clampToDuration(Transcript transcript, double durationSeconds)
{
    const float limit = float(std::max(0.0, durationSeconds));
    for (Segment& segment : transcript.segments) {
        // The start is clamped first because it is the lower bound for the end. With a limit of
        // 10, 9.5 to 10.4 becomes 9.5 to 10, and 11 to 12 becomes 10 to 10.
        segment.start = std::clamp(segment.start, 0.0f, limit);
        segment.end = std::clamp(segment.end, segment.start, limit);
    }
    return transcript;
}

RecordingMetadata RecordStep::build(const DictationPlan& plan, const Transcript& transcript, const QString& cleaned,
                                    qint64 processingMs, qint64 durationMs)
{
    const Mode& mode = plan.mode;
    RecordingMetadata record;
    record.datetime = RecordingMetadata::currentDatetime();
    record.modelKey = mode.voiceModelID;
    record.modelName = plan.voiceModelName;
    // Three outcomes: the model's name, an empty name when the step is off, and the field's
    // initial value when the step is on but the plan has no model.
    if (mode.languageModelEnabled) {
        if (plan.languageModel)
            record.languageModelName = plan.languageModel->name;
    } else {
        record.languageModelName = QString();
    }
    record.duration = std::max<qint64>(0, durationMs);
    record.processingTime = processingMs;
    record.recordingDevice = plan.inputDevice;
    record.languageSelected = mode.language;
    record.literalPunctuationEnabled = mode.literalPunctuation;
    record.translationEnabled = mode.translateToEnglish;
    record.rawResult = transcript.text;
    record.result = cleaned;
    record.realtimeEnabled = mode.realtimeOutput;
    record.separateSpeakersEnabled = mode.diarize;
    record.systemAudioEnabled = mode.useSystemAudio;
    record.applicationContextEnabled = mode.contextFromActiveApplication;
    record.prompt = QString();
    record.modeName = mode.name;
    record.segments = transcript.segments;
    return record;
}

qint64 RecordStep::writtenDurationMs(const QString& wavPath)
{
    const std::optional<WavInfo> info = WavFile::info(wavPath);
    // The rate is checked before it is used as a divisor; an unreadable file counts as 0 ms.
    if (!info || info->sampleRate <= 0)
        return 0;
    // Multiplying first keeps the fraction of a second: 24000 frames at 16000 Hz give 1500, where
    // dividing first would give 1000.
    return qint64(info->frames * 1000 / uint64_t(info->sampleRate));
}
