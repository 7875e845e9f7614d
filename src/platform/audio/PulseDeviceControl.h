/*
 * Declares a device control whose queries block until the sound server answers, so they must not
 * be called on the main loop's own thread.
 */
#pragma once

#include "platform/audio/AudioDeviceControl.h"

// AudioDeviceControl over the shared PulseAudio connection.
class PulseDeviceControl final : public AudioDeviceControl {
    Q_OBJECT
public:
    PulseDeviceControl();

    QList<AudioDevice> inputSources() override;
    std::optional<AudioDevice> defaultInputSource() override;
    Result setSourceVolume(const QString& sourceName, float volume) override;
    std::optional<AudioSinkInfo> defaultOutputSink() override;
    std::optional<QVector<float>> sinkChannelVolumes(const QString& sinkName) override;
    Result setSinkChannelVolume(const QString& sinkName, int channel, float volume) override;
    std::optional<bool> sinkMute(const QString& sinkName) override;
    Result setSinkMute(const QString& sinkName, bool mute) override;
    bool canOpenInputSource() override;

private:
    // Default sink for true, default source for false. The caller must hold the PulseContext lock;
    // empty without a connection.
    QString defaultName(bool sink);
};
