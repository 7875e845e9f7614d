#pragma once

#include "platform/audioplayer/AudioPlayer.h"

#include <QMediaPlayer>
#include <optional>

class QAudioOutput;

// QMediaPlayer loads asynchronously: play and a position asked for before the media is
// loaded are remembered and applied when it is.
class QtAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    bool open(const QString& path, QString* error = nullptr) override;
    void play() override;
    void pause() override;
    void stop() override;
    double position() const override;
    void setPosition(double seconds) override;
    bool isPlaying() const override;

private:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    bool loaded() const;
    void applyPendingPosition();

    QMediaPlayer* player_;
    QAudioOutput* output_;
    std::optional<double> pendingPosition_;
    bool playWanted_ = false;
};
