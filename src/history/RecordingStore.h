#pragma once

#include "history/Recording.h"

#include <QList>
#include <QString>
#include <optional>

// The recording folders on disk: one folder per recording under the application
// folder's "recordings", named so that the newest sorts last. Stateless and safe to use
// from any thread; the folder is looked up on every call, so a moved application folder
// is followed.
class RecordingStore {
public:
    // An empty root means the application folder's "recordings".
    explicit RecordingStore(QString root = {});

    QString rootPath() const;

    struct Listing {
        QList<Recording> recordings; // newest first
        qint64 count = 0; // the number returned
        bool failed = false; // the folder could not be listed (logged and reported)
    };
    // The newest limit readable recordings, or every one when all is set. Folders
    // without meta.json and names starting with "." are skipped.
    Listing list(int limit, bool all) const;

    // One recording folder; none when it has no meta.json. The audio is
    // "output-converted.wav" when present, else "output.wav".
    static std::optional<Recording> load(const QString& folderPath);

    // Recordings a program that ended mid-dictation left without meta.json: each folder
    // whose output.wav holds audio gets a meta.json with the audio's duration, the start
    // the folder is named by (else the file's time) and an empty text, so that it is
    // listed and can be played. Empty folders go; other folders without readable audio
    // are left alone. Only at start: a running recording's folder has no meta.json
    // either. Returns the folders listed.
    QStringList recoverInterrupted() const;
    // The meta.json of one such folder; none when its audio is missing or unreadable.
    static std::optional<RecordingMetadata> interruptedRecordMetadata(const QString& folderPath);

    // Removes a recording folder and everything in it; the error text on failure.
    static std::optional<QString> remove(const QString& folderPath);

    // Rewrites only "speakers" in a recording's meta.json.
    static std::optional<FileWriteError> writeSpeakers(const QString& metaPath,
                                                       const QList<RecordingSpeaker>& speakers);

    // A stored speaker profile "<name>.speaker"; false for a name unfit as a file name.
    static bool speakerProfileExists(const QString& name);

private:
    QString root_;
};
