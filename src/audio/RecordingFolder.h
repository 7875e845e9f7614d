#pragma once

#include "audio/RecordingFolderPath.h"
#include "audio/SampleStore.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

// The folder of one recording, <application folder>/recordings/<seconds since 1970>, and
// its output.wav. While the recording runs the file grows by appends on a writer thread
// of its own; the final write replaces it whole. At every moment the file on disk is the
// one that writing the samples so far whole would give.
class RecordingFolder {
public:
    RecordingFolder();
    ~RecordingFolder();

    // A new folder under "recordings", taking the next free second when that one is
    // taken; none on failure.
    static std::optional<QString> createRecordingFolder();
    // The same in the given "recordings" folder (which must exist): no stored setting is
    // read, so any thread may call it.
    static std::optional<QString> createRecordingFolder(const QString& recordings);
    // Creates the folder with its parents when nothing is at the path; throws std::runtime_error.
    static void createDirectoryIfNeeded(const QString& path);

    // The folder of a new recording (or none): appends still queued for the previous one
    // are dropped.
    void setPath(std::optional<QString> folder);
    std::optional<QString> path() const;
    // The folder's output.wav; with no folder logs "No active output folder URL " and none.
    std::optional<QString> outputWavPath() const;

    // output.wav from the samples, written whole and atomically; ends the appends of this
    // recording. The path written, none on failure (error tells why), as every write of a
    // recording's audio answers.
    std::optional<QString> writeWavFile(std::span<const float> samples, QString* error = nullptr);
    // The same for the output.wav at path, of this recording (its appends end) or of an
    // earlier one. The folder is never made again: a discarded recording's write fails.
    std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples, QString* error = nullptr);
    // Removes a recording's folder with everything in it once no write of it is under
    // way; when it is this recording's, its appends end and no folder is active any more.
    // The error text when something stays.
    std::optional<QString> discard(const RecordingFolderPath& recording);
    // Queues the samples past what output.wav holds (the microphone, or the sum of
    // microphone and system audio) for the writer thread. Returns at once.
    void appendWavFile(SharedSamples microphone, std::optional<SharedSamples> system);
    // Waits until the queued appends are on disk.
    void waitForWrites();

private:
    struct Job {
        SharedSamples microphone;
        std::optional<SharedSamples> system;
        quint64 generation = 0;
    };
    void run();
    void writeJob(const Job& job);
    // The appends of this recording end: a failure that lasts until then is told ended.
    void endAppendsLocked();

    // A failing append is logged once with its cause; the count and cause of the ones
    // that failed after it are logged once more when the failure ends.
    struct AppendFailure {
        QString cause;
        int count = 0;
    };
    enum class FailureEnd { writesAgain, recordingEnded, otherCause };
    static void logFailureEnd(const AppendFailure& failure, FailureEnd end);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<QString> folder_;
    quint64 generation_ = 0;
    bool closed_ = false; // the final write happened: no more appends
    std::optional<Job> pending_;
    bool busy_ = false;
    bool quit_ = false;
    // What output.wav holds, per source, as of the last append.
    size_t writtenMicrophone_ = 0;
    size_t writtenSystem_ = 0;
    std::optional<AppendFailure> appendFailure_;

    std::mutex writeMutex_; // one write of output.wav at a time
    std::thread thread_;
};
