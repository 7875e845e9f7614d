#pragma once

#include "diarization/LoftdiarizeOptions.h"
#include "loftdiarize/loftdiarize.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <span>
#include <vector>

class QObject;
class StreamingDiarizer;

// The application uses the interface's LoftdiarizeTimestamp as it is: a speech region in sample
// positions of the samples it was detected in.
inline bool operator==(const LoftdiarizeTimestamp& a, const LoftdiarizeTimestamp& b)
{
    return a.start == b.start && a.end == b.end;
}

// A diarized segment in seconds; speaker is a cluster number ("1") or a profile name.
struct LabeledSegment {
    float start = 0;
    float end = 0;
    QString speaker;
    bool operator==(const LabeledSegment& o) const { return start == o.start && end == o.end && speaker == o.speaker; }
};

class LoftdiarizeError : public std::runtime_error {
public:
    enum class Kind { invalidConfig, creationFailed };
    LoftdiarizeError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , kind_(kind)
    {
    }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Owns one diarizer handle of the library. Calls are serialised, so the object may be
// shared between the dictation controller, the history and the live loop.
class Loftdiarize {
public:
    // A JSON file path or JSON text. Throws LoftdiarizeError.
    explicit Loftdiarize(const QString& configPath);
    explicit Loftdiarize(const LoftdiarizeOptions& options);
    ~Loftdiarize();
    Loftdiarize(const Loftdiarize&) = delete;
    Loftdiarize& operator=(const Loftdiarize&) = delete;

    static std::vector<float> normalizeAudio(const std::vector<float>& samples);
    // Segments in time order; empty (with a log line) when the library fails.
    std::vector<LabeledSegment> diarize(const std::vector<float>& samples)
    {
        return diarize(samples.data(), samples.size());
    }
    std::vector<LabeledSegment> diarize(const float* samples, size_t sampleCount);
    bool saveSpeaker(int32_t cluster, const QString& name);
    // Regions in sample positions; nothing when the library fails.
    std::optional<std::vector<LoftdiarizeTimestamp>> detectSpeech(const std::vector<float>& samples)
    {
        return detectSpeech(samples.data(), samples.size());
    }
    std::optional<std::vector<LoftdiarizeTimestamp>> detectSpeech(const float* samples, size_t sampleCount);
    // Nothing when the library refuses the stream (the failure is logged).
    std::unique_ptr<StreamingDiarizer> makeStreamingDiarizer(int32_t maxSpeakers, float chunkSeconds,
                                                             float stepSeconds);
    // Later diarizations, saved speakers and new streams use this speaker profiles folder. Never
    // waits for a call in progress: the next call takes the folder.
    void setSpeakerProfilesFolder(const QString& path);

    QString lastError() const;
    LoftdiarizeHandle* handle() const { return handle_; }

private:
    void create(const QByteArray& source);
    void followAppFolder();
    void takeProfilesFolder(); // under mutex_
    // The speakers folder exists before the library reads it: without saved speakers it
    // is empty, which is no fault. Under mutex_.
    void makeProfilesFolder();

    LoftdiarizeHandle* handle_ = nullptr;
    mutable std::mutex mutex_;
    QString lastError_;
    std::mutex profilesFolderMutex_;
    std::optional<QByteArray> newProfilesFolder_;
    QByteArray profilesFolder_; // the library's; empty when unknown or not wanted
    std::unique_ptr<QObject> appFolderWatch_; // the settings' announcement of a folder move
};

// The speaker numbers of diarized segments: decimal labels keep their number, each
// profile name gets the next number above the numeric ones (the same name, the same number).
struct SpeakerNumbering {
    std::vector<int> numbers; // one per segment
    std::vector<std::pair<QString, int>> namedSpeakers; // name and number, in order of appearance
};
SpeakerNumbering numberSpeakers(const std::vector<LabeledSegment>& segments);

// Copies a returned string; "Unknown" when it is absent.
QString labelText(const char* label);

// Copies a stamp array of the library into segments and releases it.
std::vector<LabeledSegment> takeStamps(LoftdiarizeLabeledStamp* stamps, int32_t count);

#include "diarization/StreamingDiarizer.h"
