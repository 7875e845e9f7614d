#pragma once

#include "audio/AudioBufferUtilities.h"
#include "audio/SampleConverter.h"
#include "audio/WavFile.h"

#include <QString>
#include <optional>
#include <vector>

namespace testsupport {

// A WAV or CAF file read whole and converted at once to 16 kHz mono: what the decoder's
// pieces must add up to. Empty when it cannot be read; none for a file of another format.
inline std::optional<std::vector<float>> readWhole(const QString& path)
{
    constexpr int rate = 16000;
    if (WavFile::info(path)) {
        auto audio = WavFile::read(path);
        if (!audio)
            return std::vector<float>{};
        if (audio->sampleRate == rate && audio->channels == 1)
            return std::move(audio->samples);
        SampleConverter converter({double(audio->sampleRate), audio->channels, PCMCommonFormat::float32}, rate);
        const size_t frames = audio->samples.size() / size_t(audio->channels);
        std::vector<float> samples;
        converter.convertInterleaved(audio->samples.data(), frames, samples);
        converter.finish(samples);
        return samples;
    }
    const auto file = AudioFile::open(path); // CAF
    if (!file)
        return std::nullopt;
    const auto buffer = file->loadPCMBuffer();
    std::vector<float> samples;
    if (buffer && buffer->frameLength() == file->length()) {
        SampleConverter converter(buffer->format(), rate);
        converter.convert(*buffer, samples);
        converter.finish(samples);
    }
    return samples;
}

} // namespace testsupport
