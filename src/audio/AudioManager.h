#pragma once

#include "audio/AudioDeviceList.h"
#include "platform/audio/AudioDeviceControl.h"
#include "platform/audio/SoundPlayer.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

enum class FadeState { fadeIn, fadeOut, atRest };

// The application's owner of audio devices: the input device list and choice, the
// microphone permission, input volume, the two sounds and output ducking.
class AudioManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<AudioDevice> audioInputDevices READ audioInputDevices NOTIFY audioInputDevicesChanged)
    Q_PROPERTY(AudioDeviceList* inputDeviceList READ inputDeviceList CONSTANT)
    Q_PROPERTY(QString audioInputDevicesUpdatedStamp READ audioInputDevicesUpdatedStamp NOTIFY
                   audioInputDevicesUpdatedStampChanged)
    Q_PROPERTY(QString selectedDeviceID READ selectedDeviceID WRITE setSelectedDeviceID NOTIFY selectedDeviceIDChanged)
public:
    enum class Errors { operationFailed, unsupportedProperty, immutableProperty, noDevice };
    struct Error : std::exception {
        Errors kind;
        explicit Error(Errors k)
            : kind(k)
        {
        }
        const char* what() const noexcept override { return "audio device operation failed"; }
    };

    static constexpr const char* recordingSoundResource = ":/sounds/recording.wav";
    static constexpr const char* recordingCompleteSoundResource = ":/sounds/recording-complete.wav";

    // The Linux backends.
    explicit AudioManager(QObject* parent = nullptr);
    AudioManager(AudioDeviceControl& control, SoundPlayer& sounds, QObject* parent = nullptr);
    ~AudioManager() override;

    AudioDeviceControl& deviceControl() const { return control_; }

    // --- input devices
    QList<AudioDevice> audioInputDevices() const { return audioInputDevices_; }
    // The same devices as a list model.
    AudioDeviceList* inputDeviceList() const { return deviceList_; }
    QString audioInputDevicesUpdatedStamp() const { return stamp_; }
    QString selectedDeviceID() const;
    void setSelectedDeviceID(const QString& id);

    // Schedules a rebuild of the device list on the main thread.
    Q_INVOKABLE void refreshInputDevices();
    void checkSelectedDevice();
    void selectDefaultDevice();
    std::optional<AudioDevice> currentInputDevice() const;

    // Granted when a record stream on the default input can be opened; there is no
    // prompt on Linux.
    Q_INVOKABLE bool isMicrophoneAuthorized() const;
    void requestMicrophoneAccess(const std::function<void(bool)>& completion);

    // Sets the default input's volume (0...1); throws Error.
    void setInputVolume(float volume);
    // The default input's unique name; throws Error(noDevice) without one.
    QString defaultInputDeviceID() const;

    // --- sounds and output
    void playRecordingStartSound();
    Q_INVOKABLE void playRecordingCompleteSound();
    void playSound(SoundEffect* sound);

    void muteOutput(int steps = 50, double duration = 0.5);
    void unmuteOutput(int steps = 50, double duration = 0.5);
    void setOutputVolume(float volume);
    void setOutputMute(bool mute);
    void refreshOutputChannels();
    FadeState fadeState() const { return fadeState_.load(); }
    float originalVolume() const { return originalVolume_; }
    QVector<int> defaultOutputDeviceChannels() const { return outputChannels_; }

    void readOutputVolumeLevel();
    void setOutputVolumeLevel(float volume);
    void restoreOutputVolume();
    std::optional<float> lastOutputVolumeLevel() const { return lastOutputVolumeLevel_; }

signals:
    void audioInputDevicesChanged();
    void audioInputDevicesUpdatedStampChanged();
    void selectedDeviceIDChanged();
    // A fade reached its end (down and muted, or back up).
    void fadeFinished(FadeState direction);

private:
    void rebuildInputDevices();
    void runFade(FadeState direction, int steps, double duration);
    void applyFadeStep(double fraction);
    QString describeDevice(const AudioSinkInfo& sink) const;

    AudioDeviceControl& control_;
    SoundPlayer& soundPlayer_;
    AudioDeviceList* deviceList_;
    QList<AudioDevice> audioInputDevices_;
    QString stamp_;
    std::unique_ptr<SoundEffect> recordingStartSoundEffect_;
    std::unique_ptr<SoundEffect> recordingCompleteSoundEffect_;
    std::optional<float> lastOutputVolumeLevel_;
    float originalVolume_ = 0.5f;
    QVector<float> originalVolumes_; // per channel of outputChannels_
    std::atomic<FadeState> fadeState_{FadeState::atRest};
    QVector<int> outputChannels_{0};
};
