#pragma once

#include <QString>
#include <vector>

// 16 kHz mono 16-bit PCM WAV files through the diarization library's writer and reader.
bool writeWavSamples(const QString& path, const std::vector<float>& samples);
std::vector<float> readWavSamples(const QString& path);
