/*
 * Offers the WAV functions and their release function without needing a diarizer. Failures become
 * NULL or 0 and no description is recorded. interface.cpp defines the same three functions, so a
 * program should link only one of the two.
 */
#include "loftdiarize/loftdiarize.h"

#include "loftdiarize/pipeline/WavIO.h"

#include <cstring>
#include <new>

extern "C" void loftdiarize_free(void* array)
{
    delete[] static_cast<unsigned char*>(array);
}

extern "C" float* loftdiarize_wav_read(const char* path, int32_t* count)
{
    try {
        const std::vector<float> samples = path ? loftdiarize::readWavFile(path) : std::vector<float>{};
        // Allocated as unsigned char[] to match the delete[] in loftdiarize_free(); the extra byte
        // keeps an empty result's request above zero.
        auto* out = reinterpret_cast<float*>(new unsigned char[samples.size() * sizeof(float) + 1]);
        if (!samples.empty())
            std::memcpy(out, samples.data(), samples.size() * sizeof(float));
        if (count)
            *count = int32_t(samples.size());
        return out;
    } catch (...) {
        if (count)
            *count = 0;
        return nullptr;
    }
}

extern "C" int32_t loftdiarize_wav_write(const char* path, const float* samples, int32_t count)
{
    try {
        if (!path || count < 0 || (count > 0 && !samples))
            return 0;
        const std::vector<float> copy(samples, samples + count);
        return loftdiarize::writeWavFile(path, copy, 16000, 1) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
