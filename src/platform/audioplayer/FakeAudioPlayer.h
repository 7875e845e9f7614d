#pragma once

#include "platform/audioplayer/AudioPlayer.h"

#include <QStringList>
#include <memory>

// A player whose clock the test moves. Every call is recorded.
class FakeAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    struct Shared {
        QStringList calls; // "open <path>", "play", "pause", "stop", "seek <s>"
        bool openFails = false; // open returns false
        int created = 0;
        FakeAudioPlayer* last = nullptr;
    };

    explicit FakeAudioPlayer(std::shared_ptr<Shared> shared, QObject* parent = nullptr);
    ~FakeAudioPlayer() override;

    // A factory that hands out fakes sharing one record.
    static AudioPlayerFactory factory(std::shared_ptr<Shared> shared);

    bool open(const QString& path, QString* error = nullptr) override;
    void play() override;
    void pause() override;
    void stop() override;
    double position() const override { return position_; }
    void setPosition(double seconds) override;
    bool isPlaying() const override { return playing_; }

    // Moves the clock while playing; stops at the end.
    void advance(double seconds);
    void setDuration(double seconds) { duration_ = seconds; }
    void fail(const QString& message)
    {
        playing_ = false;
        emit failed(message);
    }

private:
    std::shared_ptr<Shared> shared_;
    double position_ = 0;
    double duration_ = 1e9;
    bool playing_ = false;
};
