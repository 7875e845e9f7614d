#pragma once

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioDeviceControl.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Owner of the PulseAudio record-stream capture the recorder uses when the
// "useAudioEngine" setting is on: the device's channels summed into one, at the device's
// own rate. Watches the captured device's format; a change reopens the stream on the new
// format, and a capture that cannot go on is reported through the failure callback.
class RecordStreamCapture : public QObject {
    Q_OBJECT
public:
    // Mono float samples at the device's own rate, on the capture thread.
    using SampleCallback = std::function<void(const float* samples, int frames, const CaptureFormat& format)>;

    RecordStreamCapture(AudioCaptureProvider& provider, AudioDeviceControl& control, QObject* parent = nullptr);
    ~RecordStreamCapture() override;

    // sourceName empty: the default input. Returns the reason when capture cannot start.
    // onFailure runs on the main thread.
    std::optional<QString> start(const QString& sourceName, SampleCallback callback,
                                 std::function<void(const QString&)> onFailure);
    void stop();
    bool isRunning() const { return bool(stream_); }
    QString deviceID() const { return stream_ ? stream_->deviceName() : QString(); }
    CaptureFormat format() const { return stream_ ? stream_->format() : CaptureFormat{}; }

private:
    void streamFormatChanged(const QString& sourceName);
    void endStream();
    void reportFailure(const QString& reason);

    AudioCaptureProvider& provider_;
    AudioDeviceControl& control_;
    std::unique_ptr<AudioCaptureStream> stream_;
    QString requestedSource_;
    SampleCallback callback_;
    std::function<void(const QString&)> onFailure_;
    quint64 generation_ = 0;
};
