/*
 * Stateless helpers on float sample vectors, plus the wall clock: they mix two signals, reduce one
 * to a row of display levels, and limit one to a fixed range. Only clampSamples changes its
 * argument.
 */
#include "Audio/AudioSamples.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace audio {

int64_t nowMilliseconds()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::vector<float> mixSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::vector<float>& longer = a.size() >= b.size() ? a : b;
    const std::vector<float>& shorter = a.size() >= b.size() ? b : a;
    std::vector<float> out(longer);
    for (size_t i = 0; i < shorter.size(); ++i)
        out[i] += shorter[i];
    return out;
}

QList<int> downsampleForWaveform(const std::vector<float>& samples, int count)
{
    QList<int> out;
    if (samples.empty() || count <= 0)
        return out;
    const size_t n = samples.size();
    std::vector<float> values;
    values.reserve(size_t(count));
    if (n < size_t(count)) {
        for (int i = 0; i < count; ++i) {
            // With n = 3 and count = 5, i = 1 gives p = 0.5, halfway between samples 0 and 1.
            const float p = count > 1 ? float(i) * float(n - 1) / float(count - 1) : 0.0f;
            const auto lo = size_t(std::floor(p));
            const auto hi = size_t(std::ceil(p));
            values.push_back(lo == hi ? samples[lo] : samples[lo] + (p - float(lo)) * (samples[hi] - samples[lo]));
        }
    } else {
        // With n = 10 and count = 4 the step is 2.5, which picks samples 0, 2, 5 and 7.
        const double step = double(n) / double(count);
        double position = 0.0;
        for (int i = 0; i < count && size_t(position) < n; ++i, position += step)
            values.push_back(samples[size_t(position)]);
    }
    float peak = 0.0f;
    for (float& v : values) {
        v = std::abs(v);
        if (std::isfinite(v))
            peak = std::max(peak, v);
    }
    // The lower bound of 1 keeps quiet input low: a peak of 0.5 gives 50, while a peak of 2 is
    // scaled down to 100.
    const float divisor = std::max(1.0f, peak);
    for (float v : values)
        out.append(std::isfinite(v) ? int(v / divisor * 100.0f) : 0);
    return out;
}

void clampSamples(std::vector<float>& samples)
{
    for (float& v : samples)
        v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
}

} // namespace audio
