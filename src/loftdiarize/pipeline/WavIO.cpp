/*
 * Reads and writes WAV files through dr_wav, with samples interleaved as floats in memory. Both
 * functions log failures and report them by an empty list or false instead of throwing. The macro
 * makes the header emit its function bodies, so just one source file of a program may define it.
 */
#define DR_WAV_IMPLEMENTATION
#include "dr_wav.h"

#include "loftdiarize/pipeline/WavIO.h"
#include "loftdiarize/Log.h"

#include <algorithm>
#include <cstdio>

namespace loftdiarize {

std::vector<float> readWavFile(const char* path)
{
    drwav wav;
    if (!drwav_init_file(&wav, path, nullptr)) {
        logPath(LOFTDIARIZE_LOG_ERROR, "Failed to open WAV file.", path);
        return {};
    }
    std::vector<float> samples(size_t(wav.totalPCMFrameCount) * wav.channels, 0.0f);
    const drwav_uint64 read = drwav_read_pcm_frames_f32(&wav, wav.totalPCMFrameCount, samples.data());
    // A short read counts as failure, and the samples already decoded are discarded.
    if (read != wav.totalPCMFrameCount) {
        log(LOFTDIARIZE_LOG_ERROR, "Failed to read all frames. Read %llu out of %llu.", (unsigned long long)read,
            (unsigned long long)wav.totalPCMFrameCount);
        drwav_uninit(&wav);
        return {};
    }
    drwav_uninit(&wav);
    return samples;
}

bool writeWavFile(const char* path, const std::vector<float>& samples, int sampleRate, int channels)
{
    // Checked before the casts to unsigned below, which would turn a negative value into a huge
    // one.
    if (channels < 1 || sampleRate < 1) {
        logPath(LOFTDIARIZE_LOG_ERROR, "Failed to initialize WAV file for writing.",
                path + (" (" + std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz)"));
        return false;
    }
    drwav_data_format format;
    format.container = drwav_container_riff;
    format.format = DR_WAVE_FORMAT_PCM;
    format.channels = drwav_uint32(channels);
    format.sampleRate = drwav_uint32(sampleRate);
    format.bitsPerSample = 16;
    drwav wav;
    if (!drwav_init_file_write(&wav, path, &format, nullptr)) {
        logPath(LOFTDIARIZE_LOG_ERROR, "Failed to initialize WAV file for writing.", path);
        return false;
    }
    std::vector<drwav_int16> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const float x = std::clamp(samples[i], -1.0f, 1.0f); // NaN stays NaN: map it to silence
        // Scaling by 32767 keeps both ends in the 16-bit range: 1 gives 32767, -1 gives -32767,
        // and 0.5 is cut from 16383.5 to 16383.
        pcm[i] = (x == x) ? drwav_int16(x * 32767.0f) : 0;
    }
    // Only whole frames are written. Five samples on two channels make 2 frames, so 4 samples go
    // out and the result is false.
    const drwav_uint64 frames = samples.size() / size_t(channels);
    const drwav_uint64 written = drwav_write_pcm_frames(&wav, frames, pcm.data());
    const bool complete = written * drwav_uint64(channels) == samples.size();
    if (!complete) {
        log(LOFTDIARIZE_LOG_ERROR, "Failed to write all samples. Expected to write %zu, but wrote %llu.",
            samples.size(), (unsigned long long)(written * drwav_uint64(channels)));
    }
    // Also needed after an incomplete write, as it completes the header and closes the file.
    drwav_uninit(&wav);
    return complete;
}

} // namespace loftdiarize
