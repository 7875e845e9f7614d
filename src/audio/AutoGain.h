#pragma once

#include "audio/PCMBuffer.h"

#include <stdexcept>
#include <vector>

// The steps both gain normalisers share, over the samples of the call in progress.
class VoicedGainSteps {
public:
    // Mean energy over every window of windowLength samples (none when fewer samples).
    std::vector<float> energyEnvelope(int windowLength) const;
    // The samples with the voiced ones scaled so that their largest magnitude is 1.
    std::vector<float> normalizeVoiced(const std::vector<bool>& mask) const;

protected:
    const std::vector<float>& samples() const;
    void setSamples(std::vector<float> samples);

private:
    std::vector<float> audioData_;
    bool hasData_ = false;
};

// Raises speech to a fixed level: voiced stretches (by short-term energy) are scaled so
// that their peak is 1, then the whole signal gets a fixed gain in decibels.
class AutoGain : public VoicedGainSteps {
public:
    // A new one-channel float buffer of the first channel; throws std::runtime_error.
    PCMBufferPtr normalize(const PCMBuffer& buffer, float gainDB = 10, int windowLength = 1024,
                           float thresholdFactor = 0.1f);
    std::vector<bool> voiceMask(int windowLength, float thresholdFactor) const;

    float sampleRate = 0;
};

// The same on an array of samples, with the window given in milliseconds; prints the
// sizes and timings of its steps.
class AutoGainFloat : public VoicedGainSteps {
public:
    std::vector<float> normalize(const std::vector<float>& samples, float gainDB, float windowDurationMs = 50,
                                 float thresholdFactor = 0.1f);
    std::vector<bool> voiceMask(int windowLength, float thresholdFactor) const;

    float sampleRate = 16000;
};
