/*
 * Imitates playback without media or real time: the position moves only through advance() and
 * setPosition(). The record is shared by the fakes of one factory and outlives them, so a test can
 * read the calls after a player is gone.
 */
#include "platform/audioplayer/FakeAudioPlayer.h"

#include <algorithm>

FakeAudioPlayer::FakeAudioPlayer(std::shared_ptr<Shared> shared, QObject* parent)
    : AudioPlayer(parent)
    , shared_(std::move(shared))
{
    ++shared_->created;
    shared_->last = this;
}

FakeAudioPlayer::~FakeAudioPlayer()
{
    // A newer fake may have taken this place already; its pointer must stay.
    if (shared_->last == this)
        shared_->last = nullptr;
}

AudioPlayerFactory FakeAudioPlayer::factory(std::shared_ptr<Shared> shared)
{
    return [shared] { return std::make_unique<FakeAudioPlayer>(shared); };
}

bool FakeAudioPlayer::open(const QString& path, QString* error)
{
    shared_->calls << QStringLiteral("open ") + path;
    if (shared_->openFails) {
        if (error)
            *error = QStringLiteral("The file cannot be played.");
        return false;
    }
    return true;
}

void FakeAudioPlayer::play()
{
    shared_->calls << QStringLiteral("play");
    // At the end of the file play() is recorded but starts nothing until a seek moves back.
    playing_ = position_ < duration_;
}

void FakeAudioPlayer::pause()
{
    shared_->calls << QStringLiteral("pause");
    playing_ = false;
}

void FakeAudioPlayer::stop()
{
    shared_->calls << QStringLiteral("stop");
    playing_ = false;
}

void FakeAudioPlayer::setPosition(double seconds)
{
    // The record keeps the requested value, before clamping.
    shared_->calls << QStringLiteral("seek %1").arg(seconds);
    position_ = std::clamp(seconds, 0.0, duration_);
}

void FakeAudioPlayer::advance(double seconds)
{
    if (!playing_)
        return;
    // With duration 10 and position 9, advancing by 3 gives 10 and ends playback.
    position_ = std::min(position_ + seconds, duration_);
    if (position_ >= duration_)
        playing_ = false;
}
