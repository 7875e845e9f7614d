#pragma once

#include "Audio/PCMBuffer.h"

#include <stdexcept>
#include <vector>

// Raises speech to a fixed level: voiced stretches (by short-term energy) are scaled so
// that their peak is 1, then the whole signal gets a fixed gain in decibels.
class AutoGain {
public:
    // A new one-channel float buffer of the first channel; throws std::runtime_error.
    PCMBufferPtr normalize(const PCMBuffer& buffer, float gainDB = 10, int windowLength = 1024, float thresholdFactor = 0.1f);
    std::vector<bool> voiceMask(int windowLength, float thresholdFactor) const;
    std::vector<float> energyEnvelope(int windowLength) const;
    std::vector<float> normalizeVoiced(const std::vector<bool>& mask) const;

    float sampleRate = 0;

private:
    const std::vector<float>& samples() const;
    std::vector<float> audioData_;
    bool hasData_ = false;
};

// The same on an array of samples, with the window given in milliseconds; prints the
// sizes and timings of its steps.
class AutoGainFloat {
public:
    std::vector<float> normalize(const std::vector<float>& samples, float gainDB, float windowDurationMs = 50,
                                 float thresholdFactor = 0.1f);
    std::vector<bool> voiceMask(int windowLength, float thresholdFactor) const;
    std::vector<float> energyEnvelope(int windowLength) const;
    std::vector<float> normalizeVoiced(const std::vector<bool>& mask) const;

    float sampleRate = 16000;

private:
    const std::vector<float>& samples() const;
    std::vector<float> audioData_;
    bool hasData_ = false;
};
