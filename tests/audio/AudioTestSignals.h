/*
 * Makes test tones and measures levels in sample vectors. The tone is interleaved, while both
 * measurements step through neighbouring values, so a channel of multichannel audio must be split
 * out before it is measured.
 */
#pragma once

#include <cmath>
#include <vector>

namespace audiotest {

constexpr double pi = 3.14159265358979323846;

// Interleaved sine of the given frequency in every channel.
inline std::vector<float> tone(double freq, double rate, int channels, size_t frames, double amplitude = 0.5,
                               size_t startFrame = 0)
{
    std::vector<float> out(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f) {
        // startFrame moves the phase, so a tone made in blocks joins without a jump when each
        // block starts at the frame count so far.
        const float v = float(amplitude * std::sin(2 * pi * freq * double(f + startFrame) / rate));
        for (int c = 0; c < channels; ++c)
            out[f * size_t(channels) + size_t(c)] = v;
    }
    return out;
}

// Amplitude of one frequency in the samples (Goertzel), 1.0 for a full-scale sine.
inline double goertzel(const std::vector<float>& x, double freq, double rate, size_t from = 0, size_t count = 0)
{
    // A count of 0, or one running past the end, means everything after `from`.
    if (count == 0 || from + count > x.size())
        count = x.size() > from ? x.size() - from : 0;
    if (count == 0)
        return 0;
    const double w = 2 * pi * freq / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // A full-scale sine gives a magnitude of count / 2, hence the factor; max keeps a rounding
    // error below zero out of the root.
    return 2 * std::sqrt(std::max(0.0, power)) / double(count);
}

inline double rms(const std::vector<float>& x, size_t from = 0, size_t count = 0)
{
    if (count == 0 || from + count > x.size())
        count = x.size() > from ? x.size() - from : 0;
    double s = 0;
    for (size_t i = from; i < from + count; ++i)
        s += double(x[i]) * x[i];
    return count ? std::sqrt(s / double(count)) : 0;
}

} // namespace audiotest
