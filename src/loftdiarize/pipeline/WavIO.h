#pragma once

#include <string>
#include <vector>

namespace loftdiarize {

// Every sample of every channel, interleaved, as float; empty on failure.
std::vector<float> readWavFile(const char* path);

// 16-bit PCM RIFF; samples are clamped to [-1, 1]. True when every sample was written.
bool writeWavFile(const char* path, const std::vector<float>& samples, int sampleRate, int channels);

} // namespace loftdiarize
