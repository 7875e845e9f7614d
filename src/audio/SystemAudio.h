#pragma once

#include "audio/PCMBuffer.h"
#include "platform/audio/AudioCapture.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

using PCMBufferHandler = std::function<void(const PCMBufferPtr&)>;

// What the system-audio stream captures.
struct StreamConfiguration {
    bool capturesAudio = true;
    // The sound server mixes the program's own sounds into the output it monitors and
    // cannot leave them out: this stays false.
    bool excludesCurrentProcessAudio = false;
    int sampleRate = 16000;
    int channelCount = 1;
};

// Owns the monitor stream of the default output and turns its buffers into PCM buffers
// for the handler, on the stream's thread.
class CaptureEngine {
public:
    explicit CaptureEngine(AudioCaptureProvider& provider) : provider_(provider) {}
    ~CaptureEngine() { endCapture(); }

    // Whether the stream started; on failure the reason is in *error.
    bool beginCapture(const StreamConfiguration& configuration, PCMBufferHandler handler, QString* error = nullptr);
    void endCapture();
    // Reopens a running stream with the new configuration.
    void reconfigure(const StreamConfiguration& configuration);
    bool isCapturing() const { return bool(stream_); }

private:
    AudioCaptureProvider& provider_;
    std::unique_ptr<AudioCaptureStream> stream_;
    PCMBufferHandler handler_;
    StreamConfiguration configuration_;
};

// Records the system's audio output during a recording in a mode that asks for it.
// Failures are logged; the recording goes on with the microphone alone.
class ScreenRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    explicit ScreenRecorder(AudioCaptureProvider& provider, QObject* parent = nullptr);

    bool isRunning() const { return isRunning_; }
    bool isAppAudioExcluded() const { return false; }

    void startSystemAudioCapture(PCMBufferHandler handler);
    void stopSystemAudioCapture();
    StreamConfiguration captureConfiguration() const { return StreamConfiguration{}; }

signals:
    void isRunningChanged();

private:
    AudioCaptureProvider& provider_;
    CaptureEngine captureEngine_;
    bool isRunning_ = false;
};
