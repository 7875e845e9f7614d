/*
 * Bridges immediate calls to a QMediaPlayer that loads in the background. Requests are kept as a
 * wish to play and a pending position, and the player's signals carry them out: a status change
 * starts wanted playback, and becoming seekable applies the position. Until then position() and
 * isPlaying() answer from the requests, so callers see what they asked for. open() comes first,
 * since it discards both requests.
 */
#include "platform/audioplayer/QtAudioPlayer.h"

#include "core/Logging.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent)
    , player_(new QMediaPlayer(this))
    , output_(new QAudioOutput(this))
{
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::mediaStatusChanged);
    // A seek is taken only once the media is seekable, which comes after it has loaded.
    connect(player_, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (seekable)
            applyPendingPosition();
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        qCWarning(lcPlatform).noquote() << "Audio playback failed:" << message;
        // The wish is dropped before the signal, so a handler that asks for the wish to play finds
        // it gone.
        playWanted_ = false;
        emit failed(message.isEmpty() ? QStringLiteral("The file cannot be played.") : message);
    });
}

QtAudioPlayer::~QtAudioPlayer()
{
    // The child player is deleted later, by the QObject destructor; playback ends here while this
    // object's members still exist.
    player_->stop();
}

bool QtAudioPlayer::open(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        if (error)
            *error = QStringLiteral("The file cannot be read.");
        return false;
    }
    if (!player_->isAvailable()) {
        if (error)
            *error = QStringLiteral("No media backend is available.");
        return false;
    }
    // Requests made for an earlier file must not reach the new one.
    pendingPosition_.reset();
    playWanted_ = false;
    player_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    // Catches only errors known right after setSource(); later ones arrive through errorOccurred.
    if (player_->error() != QMediaPlayer::NoError) {
        if (error)
            *error = player_->errorString();
        return false;
    }
    return true;
}

bool QtAudioPlayer::loaded() const
{
    switch (player_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia: return true;
    default: return false;
    }
}

void QtAudioPlayer::mediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia) {
        playWanted_ = false;
        return; // errorOccurred reports it
    }
    // loaded() counts EndOfMedia as loaded, so a wish left standing here would start the file
    // again below.
    if (status == QMediaPlayer::EndOfMedia)
        playWanted_ = false;
    if (!loaded())
        return;
    // The seek goes before play(), so that playback starts at the requested position if the media
    // is already seekable.
    applyPendingPosition();
    if (playWanted_ && player_->playbackState() != QMediaPlayer::PlayingState)
        player_->play();
}

void QtAudioPlayer::play()
{
    playWanted_ = true;
    // In other states, such as no media, only the wish is kept and mediaStatusChanged() acts on
    // it.
    if (loaded() || player_->mediaStatus() == QMediaPlayer::LoadingMedia)
        player_->play();
}

void QtAudioPlayer::pause()
{
    playWanted_ = false;
    player_->pause();
}

void QtAudioPlayer::stop()
{
    playWanted_ = false;
    pendingPosition_.reset();
    player_->stop();
}

double QtAudioPlayer::position() const
{
    if (pendingPosition_)
        return *pendingPosition_;
    return double(player_->position()) / 1000.0;
}

void QtAudioPlayer::setPosition(double seconds)
{
    // NaN, infinities and negative values all become the start of the file.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    pendingPosition_ = seconds;
    applyPendingPosition();
}

void QtAudioPlayer::applyPendingPosition()
{
    if (!pendingPosition_ || !player_->isSeekable())
        return;
    // The player counts whole milliseconds: 2.0006 s is rounded to 2001.
    player_->setPosition(qint64(std::llround(*pendingPosition_ * 1000.0)));
    pendingPosition_.reset();
}

bool QtAudioPlayer::isPlaying() const
{
    // True also while a requested start is still waiting for the media.
    return player_->playbackState() == QMediaPlayer::PlayingState || playWanted_;
}

std::unique_ptr<AudioPlayer> makeSystemAudioPlayer()
{
    return std::make_unique<QtAudioPlayer>();
}
