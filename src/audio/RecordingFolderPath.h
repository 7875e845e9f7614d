#pragma once

#include <QString>
#include <optional>

// The folder of one recording: a folder named by the second its recording started (as
// the recorder makes them), nothing else. A removal of a recording takes this, so that no
// other path (the recordings folder itself, the folder of a file elsewhere) can be given
// to it by mistake.
class RecordingFolderPath {
public:
    // The folder; none when it is not one recording's.
    static std::optional<RecordingFolderPath> of(const QString& folder);
    // The folder holding this output.wav; none when it is not one recording's.
    static std::optional<RecordingFolderPath> ofWav(const QString& wavPath);
    // Why path names no recording's folder.
    static QString notARecordingFolder(const QString& path);

    const QString& path() const { return path_; }
    bool operator==(const RecordingFolderPath& other) const = default;

private:
    explicit RecordingFolderPath(QString path)
        : path_(std::move(path))
    {
    }
    QString path_;
};
