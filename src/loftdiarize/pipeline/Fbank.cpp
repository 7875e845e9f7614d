/*
 * Turns waveforms into mel filter-bank features, one row per frame. computeFbankBatches spreads
 * the waveforms over a thread pool, and each task goes through computeFbankSingle to computeFbank,
 * which cuts frames, conditions and windows them, takes the spectrum with realFft and weights it
 * with melFilterBank. Mean normalization, if asked for, comes last because it needs all frames of
 * a waveform.
 */
#include "loftdiarize/pipeline/Fbank.h"

#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

namespace loftdiarize {
namespace {
constexpr float kTwoPi = 6.2831855f;

size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

// Transforms in place. The length must be a power of two, which realFft ensures by padding.
void fft(std::vector<std::complex<float>>& values)
{
    // Iterative radix-2 decimation in time; the same butterflies and twiddles as the
    // recursive even/odd split, without its allocations.
    const size_t n = values.size();
    if (n < 2)
        return;
    // Puts the values in bit-reversed order, with j counting up from the top bit: for n = 8 it
    // runs 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    std::vector<std::complex<float>> twiddle;
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        twiddle.resize(half);
        for (size_t k = 0; k < half; ++k) {
            const float angle = -kTwoPi * float(k) / float(len);
            twiddle[k] = std::complex<float>(std::cos(angle), std::sin(angle));
        }
        for (size_t start = 0; start < n; start += len) {
            for (size_t k = 0; k < half; ++k) {
                // Both inputs are read before either slot is overwritten, as the two results land
                // in the same places.
                const std::complex<float> even = values[start + k];
                const std::complex<float> t = twiddle[k] * values[start + k + half];
                values[start + k] = even + t;
                values[start + k + half] = even - t;
            }
        }
    }
}

// Zero-pads to a power of two and keeps the first half plus one value, because the rest of a real
// signal's spectrum mirrors it. A frame of 400 gives 512 points and 257 values.
std::vector<std::complex<float>> realFft(const std::vector<float>& frame)
{
    const size_t size = nextPowerOfTwo(frame.size());
    std::vector<std::complex<float>> values(size);
    for (size_t i = 0; i < frame.size(); ++i)
        values[i] = std::complex<float>(frame[i], 0.0f);
    fft(values);
    values.resize(size / 2 + 1);
    return values;
}

std::vector<std::vector<float>> melFilterBank(int numMelBins, int fftBins, float sampleRate, float lowFreq,
                                              float highFreq)
{
    auto mel = [](float f) { return 2595.0f * std::log10(1.0f + f / 700.0f); };
    auto hz = [](float m) { return 700.0f * (std::pow(10.0f, m / 2595.0f) - 1.0f); };
    const float melLow = mel(lowFreq);
    const float melHigh = mel(highFreq);
    std::vector<float> edges(size_t(numMelBins) + 2);
    // Places numMelBins + 2 edges evenly on the mel scale. Each filter takes three consecutive
    // edges, so its centre is also the right edge of the filter before and the left edge of the
    // one after.
    for (int i = 0; i < numMelBins + 2; ++i)
        edges[size_t(i)] = hz(float(i) * (melHigh - melLow) / float(numMelBins + 1) + melLow);
    std::vector<std::vector<float>> bank(size_t(numMelBins), std::vector<float>(size_t(fftBins), 0.0f));
    const float binWidth = sampleRate / float(2 * fftBins - 2);
    for (int j = 0; j < numMelBins; ++j) {
        const float left = edges[size_t(j)], centre = edges[size_t(j) + 1], right = edges[size_t(j) + 2];
        for (int m = 0; m < fftBins; ++m) {
            const float f = float(m) * binWidth;
            float w = 0.0f;
            // A triangle that peaks at 1: with edges 100, 200 and 300, a frequency of 150 or 250
            // weighs 0.5 and 200 weighs 1.
            if (left <= f && f <= centre)
                w = (f - left) / (centre - left);
            else if (centre < f && f <= right)
                w = (right - f) / (right - centre);
            bank[size_t(j)][size_t(m)] = w;
        }
    }
    return bank;
}

FeatureMatrix computeFbank(std::vector<float>& samples, int numMelBins, bool usePower, bool useLog, bool removeDcOffset,
                           float frameLengthMs, float frameShiftMs, float sampleRate, float lowFreq, float highFreq,
                           float preemphasis)
{
    const size_t frameLength = size_t(frameLengthMs * sampleRate / 1000.0f);
    const size_t frameShift = std::max<size_t>(1, size_t(frameShiftMs * sampleRate / 1000.0f));
    // An odd frame length gets one extra slot. That slot can lie past the last sample in the final
    // frame, hence the bounds check when the buffer is filled.
    const size_t paddedLength = frameLength + (frameLength % 2);
    const size_t fftBins = paddedLength / 2 + 1;
    if (samples.size() < frameLength)
        samples.resize(frameLength, 0.0f);
    // The padding above keeps this subtraction from wrapping. For 16000 samples, length 400 and
    // shift 160 it gives 98 frames, and the last 80 samples, too few for another frame, are left
    // out.
    const size_t frames = 1 + (samples.size() - frameLength) / frameShift;

    std::vector<float> window(paddedLength);
    for (size_t i = 0; i < paddedLength; ++i)
        window[i] = 0.54f - 0.46f * std::cos(kTwoPi * float(i) / float(paddedLength - 1));
    // A highFreq of 0 stands for half the sample rate, which is what computeFbankSingle relies on.
    const auto bank
        = melFilterBank(numMelBins, int(fftBins), sampleRate, lowFreq, highFreq == 0.0f ? sampleRate / 2.0f : highFreq);

    FeatureMatrix features(frames, std::vector<float>(size_t(numMelBins)));
    std::vector<float> buffer(paddedLength);
    std::vector<float> spectrum(fftBins);
    for (size_t f = 0; f < frames; ++f) {
        const size_t begin = f * frameShift;
        for (size_t i = 0; i < paddedLength; ++i)
            buffer[i] = begin + i < samples.size() ? samples[begin + i] : 0.0f;
        if (removeDcOffset) {
            float sum = 0.0f;
            for (float v : buffer)
                sum += v;
            const float mean = sum / float(paddedLength);
            for (float& v : buffer)
                v -= mean;
        }
        if (preemphasis != 0.0f) {
            // Runs backwards so that buffer[i - 1] still holds its original value. The first
            // sample has no predecessor and uses itself: with 0.97, the samples 1, 1 become 0.03,
            // 0.03.
            for (size_t i = paddedLength - 1; i >= 1; --i)
                buffer[i] -= preemphasis * buffer[i - 1];
            buffer[0] -= preemphasis * buffer[0];
        }
        for (size_t i = 0; i < paddedLength; ++i)
            buffer[i] *= window[i];
        const auto transformed = realFft(buffer);
        // std::norm is the squared magnitude: 3 + 4i gives 25 with usePower and 5 without.
        for (size_t m = 0; m < fftBins; ++m)
            spectrum[m] = usePower ? std::norm(transformed[m]) : std::abs(transformed[m]);
        for (int j = 0; j < numMelBins; ++j) {
            float energy = 0.0f;
            const auto& weights = bank[size_t(j)];
            for (size_t m = 0; m < fftBins; ++m)
                energy += spectrum[m] * weights[m];
            // The floor keeps the logarithm finite for silent frames, at about -23.
            features[f][size_t(j)] = std::max(energy, 1e-10f);
        }
    }
    if (useLog)
        for (auto& frame : features)
            for (float& v : frame)
                v = std::log(v);
    return features;
}

// Centres each bin over time: values 1 and 3 in two frames become -1 and 1. The first frame sets
// the bin count, so no other frame may be shorter.
void meanNormalize(FeatureMatrix& features)
{
    if (features.empty() || features.front().empty())
        return;
    const size_t bins = features.front().size();
    for (size_t b = 0; b < bins; ++b) {
        float sum = 0.0f;
        for (const auto& frame : features)
            sum += frame[b];
        const float mean = sum / float(features.size());
        for (auto& frame : features)
            frame[b] -= mean;
    }
}

// Takes the samples by value, so the padding computeFbank may add does not reach the caller's
// waveform.
FeatureMatrix computeFbankSingle(std::vector<float> samples, bool normalize, int sampleRate, int numMelBins,
                                 int frameLengthMs, int frameShiftMs)
{
    FeatureMatrix features = computeFbank(samples, numMelBins, true, true, true, float(frameLengthMs),
                                          float(frameShiftMs), float(sampleRate), 20.0f, 0.0f, 0.97f);
    if (normalize)
        meanNormalize(features);
    return features;
}

std::vector<FeatureMatrix> computeFbankBatches(const std::vector<std::vector<float>>& waveforms, bool normalize,
                                               int sampleRate, int numMelBins, int frameLengthMs, int frameShiftMs)
{
    std::vector<FeatureMatrix> result(waveforms.size());
    if (waveforms.empty())
        return result;
    std::mutex resultMutex;
    // Starts no more threads than there are waveforms. Being declared after result and the mutex,
    // the pool is destroyed before them, and its tasks use both by reference.
    ThreadPool pool(std::min<size_t>(workerCount(), waveforms.size()));
    std::vector<std::future<void>> futures;
    futures.reserve(waveforms.size());
    for (size_t i = 0; i < waveforms.size(); ++i) {
        futures.push_back(pool.enqueue([&, i] {
            FeatureMatrix features
                = computeFbankSingle(waveforms[i], normalize, sampleRate, numMelBins, frameLengthMs, frameShiftMs);
            // Features are computed outside the lock, so tasks hold each other up just for the
            // move. Slot i keeps results in input order whichever task ends first.
            std::lock_guard lock(resultMutex);
            result[i] = std::move(features);
        }));
    }
    // get waits for each task and rethrows an exception stored in its future, so a failed waveform
    // fails the whole batch.
    for (auto& future : futures)
        future.get();
    return result;
}

} // namespace loftdiarize
