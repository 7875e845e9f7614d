#pragma once

#include <QList>
#include <cstdint>
#include <vector>

// Sample helpers of the audio subsystem.
namespace audio {

// Milliseconds since 1970.
int64_t nowMilliseconds();
// Element-wise sum, as long as the longer input (the shorter one extended with zeros).
std::vector<float> mixSamples(const std::vector<float>& a, const std::vector<float>& b);
// count level values 0...100 for the level display.
QList<int> downsampleForWaveform(const std::vector<float>& samples, int count);
// Clamps every sample to [-1, 1] (NaN becomes 0).
void clampSamples(std::vector<float>& samples);

} // namespace audio
