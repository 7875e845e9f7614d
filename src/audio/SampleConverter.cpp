#include "audio/SampleConverter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr int zeroCrossings = 16;

double blackman(double x) // x in [-1, 1]
{
    return 0.42 + 0.5 * std::cos(pi * x) + 0.08 * std::cos(2 * pi * x);
}
} // namespace

SampleConverter::SampleConverter(const AudioFormat& input, double outputRate)
    : input_(input)
    , outRate_(outputRate)
    , ratio_(input.sampleRate / outputRate)
    , passThrough_(input.sampleRate == outputRate)
{
    if (passThrough_)
        return;
    // Cut-off a little below the lower Nyquist frequency, in cycles per input sample.
    const double cutoff = 0.45 * std::min(input.sampleRate, outputRate) / input.sampleRate;
    halfWidth_ = int(std::ceil(zeroCrossings / (2.0 * cutoff)));
    scale_ = float(2.0 * cutoff);
    table_.resize(size_t(halfWidth_) * size_t(phases_) + 2);
    for (size_t i = 0; i < table_.size(); ++i) {
        const double x = double(i) / phases_;
        const double arg = 2.0 * cutoff * x;
        const double sinc = x == 0 ? 1.0 : std::sin(pi * arg) / (pi * arg);
        table_[i] = x >= halfWidth_ ? 0.0f : float(sinc * blackman(x / halfWidth_));
    }
    // Silence before the first sample, so the first output is centred on input sample 0.
    history_.assign(size_t(halfWidth_), 0.0f);
    position_ = halfWidth_;
}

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
    std::vector<float> mono;
    mono.swap(mono_);
    convertMono(mono.data(), mono.size(), out);
    mono_.swap(mono);
}

void SampleConverter::convertInterleaved(const float* samples, size_t frames, std::vector<float>& out)
{
    const int channels = std::max(1, input_.channels);
    std::vector<float> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            sum += samples[f * size_t(channels) + size_t(ch)];
        mono[f] = sum / float(channels);
    }
    convertMono(mono.data(), mono.size(), out);
}

void SampleConverter::convertMono(const float* samples, size_t count, std::vector<float>& out)
{
    if (passThrough_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    history_.insert(history_.end(), samples, samples + count);
    const double hw = halfWidth_;
    const auto n = double(history_.size());
    while (std::floor(position_) + hw < n) {
        const auto centre = int64_t(std::floor(position_));
        const double frac = position_ - double(centre);
        double acc = 0.0;
        const int64_t first = centre - halfWidth_ + 1;
        const int64_t last = centre + halfWidth_;
        for (int64_t k = std::max<int64_t>(first, 0); k <= last; ++k) {
            const double x = std::abs(double(k - centre) - frac) * phases_;
            const auto idx = size_t(x);
            if (idx + 1 >= table_.size())
                continue;
            const double t = x - double(idx);
            const double w = table_[idx] + t * (table_[idx + 1] - table_[idx]);
            acc += w * history_[size_t(k)];
        }
        out.push_back(float(acc * scale_));
        position_ += ratio_;
    }
    // Keep only what the next outputs can still reach.
    const int64_t keepFrom = int64_t(std::floor(position_)) - halfWidth_;
    if (keepFrom > 0) {
        const auto drop = std::min<size_t>(size_t(keepFrom), history_.size());
        history_.erase(history_.begin(), history_.begin() + ptrdiff_t(drop));
        position_ -= double(drop);
    }
}
