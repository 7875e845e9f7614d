#pragma once

#include <QString>
#include <memory>

// One short sound loaded in full and played on demand.
class SoundEffect {
public:
    virtual ~SoundEffect() = default;
    // volume 0...1
    virtual void play(float volume) = 0;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Loads a sound from a file path or a "qrc:" / ":" resource; none when it is missing.
    virtual std::unique_ptr<SoundEffect> load(const QString& location) = 0;
};

// The Linux backend (QSoundEffect).
SoundPlayer& systemSoundPlayer();
