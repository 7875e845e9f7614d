#pragma once

#include <QByteArray>
#include <cstddef>
#include <optional>

inline constexpr int defaultSampleRate = 16000;

// An in-memory RIFF/WAVE image: 44-byte header and one signed 16-bit value per sample
// (samples taken as already interleaved). Refuses (nullopt) what the header cannot hold.
std::optional<QByteArray> wavData(const float* samples, std::size_t count, int sampleRate = defaultSampleRate,
                                  int channels = 1);

// One sample as a signed 16-bit value: x × 32767 clamped to [−32768, 32767], truncated;
// NaN gives −32768.
short sampleToInt16(float x);
