#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>
#include <optional>

// One input device of the sound server (a PulseAudio source that is not a monitor).
struct AudioDevice {
    Q_GADGET
    Q_PROPERTY(quint32 id MEMBER id)
    Q_PROPERTY(QString uniqueID MEMBER uniqueID)
    Q_PROPERTY(QString name MEMBER name)
public:
    quint32 id = 0; // server-assigned number of the source
    QString uniqueID; // stable unique name: the stored "selectedDeviceID", the Qt Multimedia device id
    QString name; // human-readable name
    int channels = 0;
    int sampleRate = 0;
    bool operator==(const AudioDevice&) const = default;
};
Q_DECLARE_METATYPE(AudioDevice)

struct AudioSinkInfo {
    quint32 index = 0;
    QString name;
    QString description;
    int channels = 0;
    QString monitorSourceName;
};

// Devices, default devices, volumes and mute of the sound server. Linux backend over
// PulseAudio (also served by PipeWire); a fake for tests. Call from the main thread.
// Volumes are 0...1 on the server's volume slider scale (1 = 100%).
class AudioDeviceControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    enum class Result { ok, noDevice, unsupported, failed };

    // Input sources without the monitors of outputs, in the server's order.
    virtual QList<AudioDevice> inputSources() = 0;
    virtual std::optional<AudioDevice> defaultInputSource() = 0;
    virtual Result setSourceVolume(const QString& sourceName, float volume) = 0;

    virtual std::optional<AudioSinkInfo> defaultOutputSink() = 0;
    // Every channel's volume of a sink, none when the sink does not exist.
    virtual std::optional<QVector<float>> sinkChannelVolumes(const QString& sinkName) = 0;
    virtual Result setSinkChannelVolume(const QString& sinkName, int channel, float volume) = 0;
    virtual std::optional<bool> sinkMute(const QString& sinkName) = 0;
    virtual Result setSinkMute(const QString& sinkName, bool mute) = 0;

    // Whether a record stream on the default input source can be opened.
    virtual bool canOpenInputSource() = 0;

signals:
    // Sources appeared, vanished or changed (queued onto the main thread).
    void inputSourcesChanged();
    // The default output sink changed, or its channels did.
    void defaultOutputChanged();
    // A source's sample format changed (by source name).
    void sourceFormatChanged(const QString& sourceName);
};

// The Linux backend, shared by the whole process.
AudioDeviceControl& systemAudioDeviceControl();
