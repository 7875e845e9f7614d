#pragma once

// The recorder of a dictation: capture, its samples and output.wav.

#include "audio/RecordingFolderPath.h"
#include "core/Result.h"
#include "dictation/RecordingSamples.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class RecorderPort {
public:
    virtual ~RecorderPort() = default;
    // Starts the microphone and the recording's folder; done gets an error text on failure.
    virtual void startRecording(std::function<void(std::optional<QString> error)> done) = 0;
    // What the recording's mode asks of it, once its mode is known: the system audio
    // recorded from now on and mixed in, the output ducked until the recording ends. Once
    // per recording; later calls change nothing.
    virtual void applyMode(bool systemAudio, bool duckOutput) = 0;
    // Waits briefly, then stops capture; done runs on the main thread.
    virtual void stopRecording(std::function<void()> done) = 0;
    // Stops capture at once (done runs then) and removes the recording's folder off the
    // main thread; removed runs on the main thread with the cause when something stayed.
    virtual void cancelRecording(std::function<void()> done, std::function<void(std::optional<QString> error)> removed)
        = 0;
    // The samples so far, sharing the recorder's buffer (no copy).
    virtual RecordingSamples microphoneFloatData() const = 0;
    virtual RecordingSamples systemFloatData() const = 0;
    // output.wav of the current recording; none when the recording has no folder.
    virtual std::optional<QString> outputWavPath() const = 0;
    // Writes the output.wav at path whole from the samples: the path written, none on
    // failure (error tells why).
    virtual std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples, QString* error)
        = 0;
    // Removes the recording's folder with what is in it, off the main thread: a write of it
    // under way ends first, and a later one fails. removed runs on the main thread with the
    // cause when something stayed.
    virtual void discardRecording(const RecordingFolderPath& folder,
                                  std::function<void(std::optional<QString> error)> removed)
        = 0;
    // The microphone buffers captured so far, and every later one to listener, with no
    // buffer lost or doubled between the two.
    virtual void streamMicrophone(std::function<void(const std::vector<float>& samples)> listener) = 0;
    virtual void streamSystemAudio(std::function<void(const std::vector<float>& samples)> listener) = 0;
    virtual void stopStreaming() = 0;
    // handler runs on the main thread when the microphone capture ends during a recording.
    virtual void setCaptureFailedHandler(std::function<void(const QString& message)> handler) = 0;
    virtual qint64 longRecordingMs() const { return 30000; }
};
