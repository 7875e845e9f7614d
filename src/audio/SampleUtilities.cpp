/*
 * Sums two sample arrays, whole or over an index range, and reduces samples to the bar levels of a
 * waveform; the functions keep no state.
 */
#include "audio/SampleUtilities.h"

#include <algorithm>
#include <cmath>

std::vector<float> mixSamples(std::span<const float> a, std::span<const float> b)
{
    return mixSamples(a, b, 0, std::max(a.size(), b.size()));
}

std::vector<float> mixSamples(std::span<const float> a, std::span<const float> b, size_t from, size_t to)
{
    if (to <= from)
        return {};
    std::vector<float> out(to - from, 0.0f);
    float* dst = out.data();
    if (from < a.size())
        std::copy(a.begin() + ptrdiff_t(from), a.begin() + ptrdiff_t(std::min(to, a.size())), dst);
    // With from 2, to 6, four samples in a and five in b, a fills the first two places, b adds to
    // the first three and the last stays 0.
    for (size_t i = from, m = std::min(to, b.size()); i < m; ++i) // vectorised by the compiler
        dst[i - from] += b[i];
    return out;
}

std::vector<int> downsampleForWaveform(std::span<const float> samples, int count)
{
    if (samples.empty() || count <= 0)
        return {};
    const size_t n = samples.size();
    std::vector<float> values;
    values.reserve(size_t(count));
    if (n < size_t(count)) {
        for (int i = 0; i < count; ++i) {
            // Fewer samples than bars: three samples over five bars are read at 0, 0.5, 1, 1.5 and
            // 2. A single bar would divide by zero, hence its own case.
            const float p = count == 1 ? 0.0f : float(i) * float(n - 1) / float(count - 1);
            const size_t lo = size_t(std::floor(p));
            const size_t hi = std::min(size_t(std::ceil(p)), n - 1);
            values.push_back(lo == hi ? samples[lo] : samples[lo] + (p - float(lo)) * (samples[hi] - samples[lo]));
        }
    } else {
        // One sample stands for each bar, not the peak of its stretch: ten samples in four bars
        // step by 2.5 and take indices 0, 2, 5 and 7.
        const double step = double(n) / double(count);
        double position = 0.0;
        for (int i = 0; i < count && size_t(position) < n; ++i) {
            values.push_back(samples[size_t(position)]);
            position += step;
        }
    }
    float peak = 0.0f;
    for (float& v : values) {
        v = std::fabs(v);
        if (std::isfinite(v))
            peak = std::max(peak, v);
    }
    // Never below 1, so quiet audio is not scaled up: a peak of 0.5 reads 50, while with a peak of
    // 2.0 a sample of 1.0 reads 50.
    const float divisor = std::max(1.0f, peak);
    std::vector<int> levels;
    levels.reserve(values.size());
    for (float v : values)
        levels.push_back(std::isfinite(v) ? int(v / divisor * 100.0f) : 0);
    return levels;
}
