#pragma once

#include "dictation/DictationAlert.h"
#include "dictation/RecorderPort.h"
#include "dictation/RecordingSamples.h"
#include "history/RecordingMetadata.h"

#include <QObject>
#include <optional>

// The files of one dictation's recording: output.wav, then meta.json with the length of
// the output.wav written. Both are written off the main thread and off the way to the
// paste. It outlives its road (a child of the road's owner) and deletes itself once
// both are written or failed, or once it is abandoned.
//
// A recording whose meta.json cannot be written is not kept: its folder goes, so that the
// start-up recovery does not list it without its text.
class RecordingWrite : public QObject {
    Q_OBJECT
public:
    RecordingWrite(RecorderPort* recorder, QString wavPath, QObject* parent);

    const QString& wavPath() const { return wavPath_; }
    QString folder() const;
    // The recording's folder; none when the output.wav is in no recording's folder.
    const std::optional<RecordingFolderPath>& recording() const { return recording_; }
    // Removes the recording's folder off the main thread (see RecorderPort); a path in no
    // recording's folder removes nothing, and removed gets the cause.
    void discardRecording(std::function<void(std::optional<QString> error)> removed) const;

    // Writes output.wav of these samples off the main thread.
    void writeWav(RecordingSamples samples);
    // output.wav is already written (by a file's transcription), of this length.
    void wavWrittenAlready(qint64 durationMs);
    // Writes meta.json of this record once output.wav is written, its duration that of
    // the file written. Once; later calls are ignored.
    void save(RecordingMetadata record);
    // Nothing more is written; the object goes once its write under way has ended.
    void abandon();

signals:
    // output.wav is written (its length) or could not be (0).
    void wavWritten(qint64 durationMs);
    // The recording, all or part of it, could not be stored: what the user is told.
    void failed(const DictationAlert& alert);

private:
    void wavDone(std::optional<QString> error, qint64 durationMs);
    void saveWhenWritten();
    void metaDone(std::optional<QString> metaError);
    // Removes the folder of a recording not kept, then tells message.
    void notKept(const QString& message);

    RecorderPort* recorder_;
    QString wavPath_;
    std::optional<RecordingFolderPath> recording_;
    bool wavDone_ = false;
    std::optional<QString> wavError_;
    qint64 durationMs_ = 0;
    std::optional<RecordingMetadata> record_;
    bool saving_ = false;
    bool abandoned_ = false;
};
