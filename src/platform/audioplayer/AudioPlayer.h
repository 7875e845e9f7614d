#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// One audio file played from a position. Opening can fail at once (no such file, no
// media backend) or later while the media loads; a later failure is signalled.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Starts loading the file; false (and error set) when it cannot be opened.
    virtual bool open(const QString& path, QString* error = nullptr) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Seconds. A position set before the media has loaded is applied once it has.
    virtual double position() const = 0;
    virtual void setPosition(double seconds) = 0;
    virtual bool isPlaying() const = 0;

signals:
    // The file turned out not to be playable, or playback broke off.
    void failed(const QString& message);
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

// The Linux backend: Qt Multimedia's QMediaPlayer with a QAudioOutput.
std::unique_ptr<AudioPlayer> makeSystemAudioPlayer();
