/*
 * Plays one audio file at a time and mirrors the player's state into properties for the view.
 * startPlayback builds a fresh player through setupPlayback, and the timer's tick then copies
 * position and playing state back. A null player_ after setupPlayback is the sign of failure, with
 * the reason in playerError_. playbackTime_ outlives the player, which is how a later start
 * resumes where the last one ended.
 */
#include "ui/history/HistoryPlayback.h"

#include "core/Logging.h"

#include <QFileInfo>
#include <QUrl>

namespace {
// Built on first use and returned by reference, so the setter below can replace it. Sessions copy
// it in their constructor and keep that copy.
AudioPlayerFactory& defaultFactory()
{
    static AudioPlayerFactory factory = &makeSystemAudioPlayer;
    return factory;
}
} // namespace

void HistoryPlayback::setDefaultPlayerFactory(AudioPlayerFactory factory)
{
    // An empty factory restores the system player.
    defaultFactory() = factory ? std::move(factory) : AudioPlayerFactory(&makeSystemAudioPlayer);
}

HistoryPlayback::HistoryPlayback(QObject* parent)
    : QObject(parent)
    , factory_(defaultFactory())
{
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, &HistoryPlayback::tick);
}

HistoryPlayback::~HistoryPlayback()
{
    dropPlayer();
}

void HistoryPlayback::setAudioPath(const QString& path)
{
    // Selecting the same file again returns here and leaves a running playback alone.
    if (path == audioPath_)
        return;
    audioPath_ = path;
    stopPlayback();
    // Another recording starts at its beginning: the position of the one before means
    // nothing in it, and the label and the waveform would show it.
    setPlaybackTime(0);
    setPlayerError({});
}

void HistoryPlayback::dropPlayer()
{
    if (!player_)
        return;
    player_->stop();
    // A failure signalled while the player goes away must not reach us.
    player_->disconnect(this);
    player_.reset();
}

void HistoryPlayback::setupPlayback()
{
    dropPlayer();
    timer_.stop();
    timerScheduled_ = false;

    if (!QFileInfo(audioPath_).isFile()) {
        qCCritical(lcHistory).noquote() << QStringLiteral("Unable to find recording file at ")
                + QUrl::fromLocalFile(audioPath_).toString() + QLatin1Char('.');
        setPlayerError(QStringLiteral("The recording's audio file is missing."));
        return;
    }
    // A missing factory or a null player takes the same error path as a failed open, with an empty
    // error text in the log.
    std::unique_ptr<AudioPlayer> player = factory_ ? factory_() : nullptr;
    QString error;
    if (!player || !player->open(audioPath_, &error)) {
        qCWarning(lcHistory).noquote() << "Cannot play the recording:" << error;
        setPlayerError(QStringLiteral("The recording cannot be played."));
        return;
    }
    connect(player.get(), &AudioPlayer::failed, this, [this](const QString& message) {
        qCWarning(lcHistory).noquote() << "Playback failed:" << message;
        // The player is the sender: it goes once its signal has returned.
        if (player_) {
            player_->disconnect(this);
            player_.release()->deleteLater();
        }
        setPlaybackActive(false);
        setPlayerError(QStringLiteral("The recording cannot be played."));
    });
    player_ = std::move(player);
    setPlayerError({});
    // Set even when the timer is disabled, so tickScheduled() reports the intent without a real
    // timer.
    timerScheduled_ = true;
    if (timerEnabled_)
        timer_.start();
}

void HistoryPlayback::startPlayback(float t)
{
    setupPlayback();
    if (!player_) {
        // Nothing plays: the button keeps the play symbol and the bar shows the error.
        setPlaybackActive(false);
        return;
    }
    player_->play();
    player_->setPosition(double(t));
    setPlaybackActive(true);
}

void HistoryPlayback::pausePlayback()
{
    if (player_)
        player_->pause();
    // The player and the timer stay alive, so a seek while paused still reaches playbackTime_ on
    // the next tick.
    setPlaybackActive(false);
}

void HistoryPlayback::stopPlayback()
{
    dropPlayer();
    setPlaybackActive(false);
}

void HistoryPlayback::seekPlayback(double t)
{
    // With a player, playbackTime_ follows at the next tick. Without one it is set directly and
    // becomes the point where togglePlayback starts.
    if (player_)
        player_->setPosition(t);
    else
        setPlaybackTime(t);
}

void HistoryPlayback::togglePlayback()
{
    if (playbackActive_)
        pausePlayback();
    else
        startPlayback(float(playbackTime_));
}

void HistoryPlayback::tick()
{
    if (!player_)
        return;
    setPlaybackTime(player_->position());
    // Reports a stop that no method here asked for, as soon as the player says it no longer plays.
    setPlaybackActive(player_->isPlaying());
}

void HistoryPlayback::setPlaybackTime(double t)
{
    if (t == playbackTime_)
        return;
    playbackTime_ = t;
    emit playbackTimeChanged();
}

void HistoryPlayback::setPlaybackActive(bool active)
{
    if (active == playbackActive_)
        return;
    playbackActive_ = active;
    emit playbackActiveChanged();
}

void HistoryPlayback::setPlayerError(const QString& error)
{
    if (error == playerError_)
        return;
    playerError_ = error;
    emit playerErrorChanged();
}
