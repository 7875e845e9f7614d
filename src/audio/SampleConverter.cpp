/*
 * Brings audio to mono at the output rate and appends it to the caller's vector. Every conversion
 * ends in convertMono; input with channels is first averaged into the scratch buffer mono_. From
 * there samples are copied when the rates are equal, or go through resample, whose soxr state
 * lasts from call to call. That state and mono_ are changed without a lock, so calls on one object
 * must not overlap, and finish belongs after the last piece of a stream.
 */
#include "audio/SampleConverter.h"

#include "core/Logging.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

void SampleConverter::Deleter::operator()(soxr* resampler) const
{
    soxr_delete(resampler);
}

SampleConverter::SampleConverter(const AudioFormat& input, double outputRate)
    : input_(input)
    , outRate_(outputRate)
{
    if (input.sampleRate == outputRate)
        return;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_LINEAR_PHASE, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    // One channel is enough, as the mixing to mono happens before the resampler.
    resampler_.reset(soxr_create(input.sampleRate, outputRate, 1, &error, nullptr, &quality, &runtime));
    if (error)
        qCCritical(lcAudio).noquote() << "Cannot resample from" << input.sampleRate << "Hz:" << error;
}

SampleConverter::~SampleConverter() = default;

void SampleConverter::convert(const PCMBuffer& buffer, std::vector<float>& out)
{
    const int channels = buffer.format().channels;
    const uint32_t frames = buffer.frameLength();
    mono_.assign(frames, 0.0f);
    for (int ch = 0; ch < channels; ++ch) {
        if (const float* d = buffer.floatChannelData(ch))
            for (uint32_t f = 0; f < frames; ++f)
                mono_[f] += d[f];
        else if (const int16_t* d = buffer.int16ChannelData(ch))
            for (uint32_t f = 0; f < frames; ++f)
                mono_[f] += float(d[f]) / 32768.0f;
        else if (const int32_t* d = buffer.int32ChannelData(ch))
            for (uint32_t f = 0; f < frames; ++f)
                mono_[f] += float(double(d[f]) / 2147483648.0);
    }
    if (channels > 1)
        for (float& v : mono_)
            v /= float(channels);
    convertMono(mono_.data(), mono_.size(), out);
}

void SampleConverter::convertInterleaved(const float* samples, size_t frames, std::vector<float>& out)
{
    const int channels = std::max(1, input_.channels);
    mono_.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            sum += samples[f * size_t(channels) + size_t(ch)];
        mono_[f] = sum / float(channels);
    }
    convertMono(mono_.data(), mono_.size(), out);
}

void SampleConverter::convertMono(const float* samples, size_t count, std::vector<float>& out)
{
    // Without a resampler, samples pass through only when the rates are equal; when its creation
    // failed, nothing is appended.
    if (!resampler_) {
        if (input_.sampleRate == outRate_)
            out.insert(out.end(), samples, samples + count);
        return;
    }
    if (count > 0)
        resample(samples, count, out);
}

void SampleConverter::finish(std::vector<float>& out)
{
    if (!resampler_)
        return;
    resample(nullptr, 0, out);
    // Readies the resampler for a new signal with the same settings; after the end of input it
    // takes no more of the old one.
    soxr_clear(resampler_.get());
}

// Feeds the samples (none: the end of the input) and appends every sample the resampler
// gives, growing the room until it gives less than the room.
void SampleConverter::resample(const float* samples, size_t count, std::vector<float>& out)
{
    const double ratio = outRate_ / input_.sampleRate;
    size_t done = 0;
    for (;;) {
        // 480 samples from 48000 to 16000 Hz get room for 160 + 256 = 416; at the end of the input
        // the 256 alone let the filter drain.
        const size_t room = size_t(std::ceil(double(count - done) * ratio)) + 256;
        const size_t base = out.size();
        out.resize(base + room);
        size_t used = 0;
        size_t made = 0;
        const soxr_error_t error = soxr_process(resampler_.get(), samples ? samples + done : nullptr, count - done,
                                                &used, out.data() + base, room, &made);
        out.resize(base + made);
        if (error) {
            qCCritical(lcAudio).noquote() << "Resampling failed:" << error;
            return;
        }
        done += used;
        // A completely filled room may mean that more output is waiting, so the loop goes round
        // again even when all input is used.
        if (done >= count && made < room)
            return;
    }
}
