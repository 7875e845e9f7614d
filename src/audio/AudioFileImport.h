#pragma once

#include "audio/AudioFileDecoder.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Reads an audio file whole as 16 kHz mono float samples. WAV (and CAF) files are read
// directly, whatever their name, on the thread pool, and are resampled only when they are
// not already 16 kHz mono; any other format goes through Qt's decoder (in pieces, gathered).
class AudioFileImport : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;

    using QObject::QObject;

    // completion runs on this object's thread with the samples (empty on failure).
    void load(const QString& path, std::function<void(std::vector<float>)> completion);

    // The samples of a WAV or CAF file (empty when it cannot be read); none for a file
    // of another format.
    static std::optional<std::vector<float>> readDirectly(const QString& path);

private:
    void decode(const QString& path, std::function<void(std::vector<float>)> completion);
    AudioFileDecoder decoder_{this};
};
