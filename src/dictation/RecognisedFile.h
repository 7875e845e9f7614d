#pragma once

#include "core/Transcript.h"
#include "history/RecordingMetadata.h"

#include <QList>
#include <QString>
#include <optional>

// What the transcription of a file hands to the rest of the road (clean-up, rewrite,
// insertion, meta.json).
struct RecognisedFile {
    QString wavPath; // output.wav of the file's recording folder
    Transcript transcript; // times in output.wav
    QList<RecordingSpeaker> speakers; // the recognised speaker profiles
    double durationSeconds = 0; // of output.wav
    qint64 wavDurationMs = 0; // of output.wav, in whole milliseconds
    qint64 startedAtMs = 0; // when the transcription began
    std::optional<QString> error; // recognition failed: the recording is kept without text
};
