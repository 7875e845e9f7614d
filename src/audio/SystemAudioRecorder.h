#pragma once

#include "audio/PCMBuffer.h"
#include "platform/audio/AudioCapture.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

using PCMBufferHandler = std::function<void(const PCMBufferPtr&)>;

// What the system-audio stream captures.
struct MonitorStreamConfiguration {
    bool capturesAudio = true;
    // The sound server mixes the program's own sounds into the output it monitors and
    // cannot leave them out: this stays false.
    bool excludesCurrentProcessAudio = false;
    int sampleRate = 16000;
    int channelCount = 1;
};

// Owns the monitor stream of the default output and turns its buffers into PCM buffers
// for the handler, on the stream's thread.
class MonitorStream {
public:
    explicit MonitorStream(AudioCaptureProvider& provider)
        : provider_(provider)
    {
    }
    ~MonitorStream() { endCapture(); }

    // Whether the stream started; on failure the reason is in *error.
    bool beginCapture(const MonitorStreamConfiguration& configuration, PCMBufferHandler handler,
                      QString* error = nullptr);
    void endCapture();
    // Reopens a running stream with the new configuration.
    void reconfigure(const MonitorStreamConfiguration& configuration);
    bool isCapturing() const { return bool(stream_); }

private:
    AudioCaptureProvider& provider_;
    std::unique_ptr<AudioCaptureStream> stream_;
    PCMBufferHandler handler_;
    MonitorStreamConfiguration configuration_;
};

// The monitor-source recorder: records the default output (the PulseAudio monitor of the
// default sink, 16 kHz mono) during a recording in a mode that asks for it.
// Failures are logged; the recording goes on with the microphone alone.
class SystemAudioRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    explicit SystemAudioRecorder(AudioCaptureProvider& provider, QObject* parent = nullptr);

    bool isRunning() const { return isRunning_; }
    bool isAppAudioExcluded() const { return false; }

    void startSystemAudioCapture(PCMBufferHandler handler);
    void stopSystemAudioCapture();
    MonitorStreamConfiguration captureConfiguration() const { return MonitorStreamConfiguration{}; }

signals:
    void isRunningChanged();

private:
    AudioCaptureProvider& provider_;
    MonitorStream monitorStream_;
    bool isRunning_ = false;
};
