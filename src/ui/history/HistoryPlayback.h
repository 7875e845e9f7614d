#pragma once

#include "platform/audioplayer/AudioPlayer.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The detail view's playback session: one player on the shown recording's audio and a
// 0.25 s tick that copies the player's position and state. Every start makes a new
// player; stopping keeps the position.
class HistoryPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the history view model")
    Q_PROPERTY(double playbackTime READ playbackTime NOTIFY playbackTimeChanged)
    Q_PROPERTY(bool playbackActive READ playbackActive NOTIFY playbackActiveChanged)
    // A short message for the player bar when the audio cannot be played; empty otherwise.
    Q_PROPERTY(QString playerError READ playerError NOTIFY playerErrorChanged)
public:
    explicit HistoryPlayback(QObject* parent = nullptr);
    ~HistoryPlayback() override;

    // The factory of new players; the system player by default.
    void setPlayerFactory(AudioPlayerFactory factory) { factory_ = std::move(factory); }
    // The factory that sessions made from now on start with (tests and previews).
    static void setDefaultPlayerFactory(AudioPlayerFactory factory);
    // Tests drive the ticks themselves.
    void setTickTimerEnabled(bool enabled) { timerEnabled_ = enabled; }
    // The audio that the next start opens.
    void setAudioPath(const QString& path);
    QString audioPath() const { return audioPath_; }

    double playbackTime() const { return playbackTime_; }
    bool playbackActive() const { return playbackActive_; }
    QString playerError() const { return playerError_; }
    bool hasPlayer() const { return player_ != nullptr; }
    bool tickScheduled() const { return timerScheduled_; }

    // Plays the audio from t (seconds, narrowed to a 32-bit float by the callers).
    Q_INVOKABLE void startPlayback(float t);
    Q_INVOKABLE void pausePlayback();
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void seekPlayback(double t);
    // The play button: pause while playing, else play from the current position.
    Q_INVOKABLE void togglePlayback();
    // One tick of the position timer.
    void tick();

signals:
    void playbackTimeChanged();
    void playbackActiveChanged();
    void playerErrorChanged();

private:
    void setupPlayback();
    void dropPlayer();
    void setPlaybackTime(double t);
    void setPlaybackActive(bool active);
    void setPlayerError(const QString& error);

    AudioPlayerFactory factory_;
    std::unique_ptr<AudioPlayer> player_;
    QTimer timer_;
    bool timerEnabled_ = true;
    bool timerScheduled_ = false;
    QString audioPath_;
    double playbackTime_ = 0;
    bool playbackActive_ = false;
    QString playerError_;
};
