#pragma once

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioDeviceControl.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One device of the sound server: its name and its server index.
struct CADevice {
    QString name;
    quint32 identifier = 0;
    QString uniqueName; // the server's stable name of the device
};

// The server's input devices (monitors excluded) that have at least one channel, read
// once at creation, in the server's order.
class CAAudioDeviceList {
public:
    CAAudioDeviceList(AudioDeviceControl& control, bool areInputs);
    const std::vector<CADevice>& devices() const { return devices_; }
    bool areInputs() const { return areInputs_; }
    void loadDevices();

private:
    AudioDeviceControl& control_;
    std::vector<CADevice> devices_;
    bool areInputs_;
};

// One input device seen from its input side: format and name.
class CAAudioDevice {
public:
    // An empty name reads nothing and leaves the device empty.
    CAAudioDevice(AudioDeviceControl& control, const QString& uniqueName);
    quint32 identifier() const { return identifier_; }
    const QString& uniqueName() const { return uniqueName_; }
    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channels_; }
    const QString& deviceName() const { return name_; }

private:
    quint32 identifier_ = 0;
    QString uniqueName_;
    QString name_;
    int sampleRate_ = 0;
    int channels_ = 0;
};

// Mono float samples at the device's own rate, on the capture thread.
using CoreAudioSampleCallback = std::function<void(const float* samples, int frames, const CaptureFormat& format)>;

// One running input-unit capture of one device: the device's channels summed into one.
class CASession {
public:
    // Opens and starts the capture; none with the reason when it cannot.
    static std::unique_ptr<CASession> create(AudioCaptureProvider& provider, const QString& sourceName,
                                             CoreAudioSampleCallback callback,
                                             std::function<void(const QString&)> onFailure, QString* error);
    ~CASession();
    QString deviceID() const { return stream_ ? stream_->deviceName() : QString(); }
    CaptureFormat format() const { return stream_ ? stream_->format() : CaptureFormat{}; }
    bool isRunning() const { return bool(stream_); }
    void stop();

private:
    std::unique_ptr<AudioCaptureStream> stream_;
};

// Owner of the input-unit capture the recorder uses when the audio-engine setting is on.
// Watches the captured device's format; a change restarts the capture on the new
// format, and a capture that cannot go on is reported through the failure callback.
class CoreAudioManager : public QObject {
    Q_OBJECT
public:
    CoreAudioManager(AudioCaptureProvider& provider, AudioDeviceControl& control, QObject* parent = nullptr);
    ~CoreAudioManager() override;

    // sourceName empty: the default input. Returns the reason when capture cannot start.
    // onFailure runs on the main thread.
    std::optional<QString> start(const QString& sourceName, CoreAudioSampleCallback callback,
                                 std::function<void(const QString&)> onFailure);
    void stop();
    bool isRunning() const { return bool(caSession_); }
    QString deviceID() const { return caSession_ ? caSession_->deviceID() : QString(); }

private:
    void streamFormatChanged(const QString& sourceName);
    void endSession();
    void reportFailure(const QString& reason);

    AudioCaptureProvider& provider_;
    AudioDeviceControl& control_;
    std::unique_ptr<CASession> caSession_;
    QString requestedSource_;
    CoreAudioSampleCallback callback_;
    std::function<void(const QString&)> onFailure_;
    quint64 generation_ = 0;
};
