#pragma once

#include <QString>
#include <functional>
#include <memory>

// One running capture of an input: a microphone source, or the monitor of an output.
// Buffers are interleaved 32-bit floats delivered on the capture's own thread, one at a
// time, in the order of the audio.
struct CaptureFormat {
    int sampleRate = 0;
    int channels = 0;
    bool operator==(const CaptureFormat&) const = default;
};

struct CaptureCallbacks {
    // frames × format.channels interleaved samples.
    std::function<void(const float* samples, int frames, const CaptureFormat& format)> onData;
    // The capture ended by itself (device removed, server gone, stream killed). Called at
    // most once, on any thread; no data follows.
    std::function<void(const QString& reason)> onFailure;
};

class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // Stops delivery; once it returns no callback runs any more. Idempotent.
    virtual void stop() = 0;
    // The format the buffers arrive in.
    virtual CaptureFormat format() const = 0;
    // Name of the device captured (the PulseAudio source or Qt device id).
    virtual QString deviceName() const = 0;
};

enum class CaptureOpenError {
    none,
    noDevice, // the named device (or a default one) does not exist
    notAvailable, // the device exists but the stream could not be opened
};

struct CaptureOpenResult {
    std::unique_ptr<AudioCaptureStream> stream;
    CaptureOpenError error = CaptureOpenError::none;
    QString message;
};

// Opens captures. Implementations: the PulseAudio/Qt Multimedia backend and a fake.
class AudioCaptureProvider {
public:
    virtual ~AudioCaptureProvider() = default;

    // A record stream on a PulseAudio source (empty name: the default source) at the
    // source's own rate; the source's channels are summed into one, clamped to [-1, 1].
    virtual CaptureOpenResult openInputUnit(const QString& sourceName, CaptureCallbacks callbacks) = 0;

    // A Qt Multimedia audio source on the device with that id (empty: the default input),
    // in the device's preferred rate and channel count, 32-bit float.
    virtual CaptureOpenResult openCaptureSession(const QString& deviceID, CaptureCallbacks callbacks) = 0;

    // Whether a capture-session device with that id exists (empty: a default input exists).
    virtual bool hasCaptureDevice(const QString& deviceID) = 0;

    // The monitor of the default output at the given rate and channel count.
    virtual CaptureOpenResult openOutputMonitor(int sampleRate, int channels, CaptureCallbacks callbacks) = 0;
};

// The Linux provider (PulseAudio record streams, Qt Multimedia audio sources).
AudioCaptureProvider& systemAudioCaptureProvider();
