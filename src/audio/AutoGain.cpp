/*
 * Finds the loud parts of a mono signal by short-term energy, scales them to a peak of 1 and then
 * amplifies the whole. Both normalize methods store their input first, because envelope, mask and
 * scaling read that stored copy. Envelope values are compared with a multiple of their own mean,
 * hits are widened into a per-sample mask, and the mask picks the samples to scale. One path works
 * on PCM buffers, the other on plain vectors while logging how long its steps take.
 */
#include "audio/AutoGain.h"

#include "core/Logging.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

namespace {

// Moving mean of the squares over w samples: N - w + 1 values (none when N < w).
std::vector<float> envelope(const std::vector<float>& x, int w)
{
    w = std::max(1, w); // a window shorter than one sample counts as one
    if (x.size() < size_t(w))
        return {};
    // Here w is at least 1 and x holds at least w samples, so out[0] exists.
    std::vector<float> out(x.size() - size_t(w) + 1);
    double sum = 0;
    for (int i = 0; i < w; ++i)
        sum += double(x[size_t(i)]) * x[size_t(i)];
    out[0] = float(sum / w);
    for (size_t i = 1; i < out.size(); ++i) {
        // Slides the window by adding the entering square and dropping the leaving one, so the
        // cost does not grow with w. For {1, 2, 3} and w = 2 the sum goes 5, then 5 + 9 - 1 = 13,
        // giving 2.5 and 6.5.
        sum += double(x[i + size_t(w) - 1]) * x[i + size_t(w) - 1] - double(x[i - 1]) * x[i - 1];
        // Rounding in the running subtraction can leave a tiny negative sum; an energy must not go
        // below zero.
        out[i] = float(std::max(0.0, sum) / w);
    }
    return out;
}

float mean(const std::vector<float>& e)
{
    if (e.empty())
        return 0;
    double s = 0;
    for (float v : e)
        s += v;
    return float(s / double(e.size()));
}

void mark(std::vector<bool>& mask, size_t hit, int w)
{
    const int64_t half = std::max(1, w) / 2;
    // Signed arithmetic lets hit - half fall below zero before it is clamped. With hit 1 and w = 4
    // the range is 0 to 2, the end being exclusive at 3.
    const int64_t from = std::max<int64_t>(0, int64_t(hit) - half);
    const int64_t to = std::min<int64_t>(int64_t(hit) + half, int64_t(mask.size()));
    for (int64_t i = from; i < to; ++i)
        mask[size_t(i)] = true;
}

std::vector<float> scaleVoiced(const std::vector<float>& x, const std::vector<bool>& mask)
{
    std::vector<float> out(x);
    float peak = 0;
    bool any = false;
    for (size_t i = 0; i < x.size() && i < mask.size(); ++i)
        if (mask[i]) {
            any = true;
            peak = std::max(peak, std::abs(x[i]));
        }
    // Without a voiced sample, or with voiced samples that are all zero, the input comes back
    // unchanged; this also avoids dividing by zero.
    if (!any || peak == 0)
        return out;
    for (size_t i = 0; i < x.size() && i < mask.size(); ++i)
        if (mask[i])
            out[i] = x[i] / peak;
    return out;
}

double seconds(qint64 from, qint64 to)
{
    return double(to - from) / 1e9;
}

} // namespace

const std::vector<float>& VoicedGainSteps::samples() const
{
    // An empty vector that was set counts as data; only a call before the first setSamples throws.
    if (!hasData_)
        throw std::runtime_error("Audio data is nil.");
    return audioData_;
}

void VoicedGainSteps::setSamples(std::vector<float> samples)
{
    audioData_ = std::move(samples);
    hasData_ = true;
}

std::vector<float> VoicedGainSteps::energyEnvelope(int w) const
{
    return envelope(samples(), w);
}

std::vector<float> VoicedGainSteps::normalizeVoiced(const std::vector<bool>& mask) const
{
    return scaleVoiced(samples(), mask);
}

std::vector<bool> AutoGain::voiceMask(int w, float k) const
{
    const auto e = energyEnvelope(w);
    // The comparison below is strict, so pure silence (energies and mean all 0) marks nothing.
    const float threshold = k * mean(e);
    std::vector<bool> mask(samples().size(), false);
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] > threshold)
            mark(mask, i, w);
    return mask;
}

PCMBufferPtr AutoGain::normalize(const PCMBuffer& buffer, float gainDB, int windowLength, float thresholdFactor)
{
    sampleRate = float(buffer.format().sampleRate);
    const float* data = buffer.floatChannelData(0);
    // A buffer in another sample format gives a null pointer here and is handled as zero samples.
    setSamples(data ? std::vector<float>(data, data + buffer.frameLength()) : std::vector<float>{});
    std::vector<float> y = normalizeVoiced(voiceMask(windowLength, thresholdFactor));
    // Decibels of amplitude: 20 dB gives a factor of 10, 0 dB leaves the level alone.
    const float gain = std::pow(10.0f, gainDB / 20.0f);
    for (float& v : y)
        v *= gain;
    auto out = PCMBuffer::make({double(sampleRate), 1, PCMCommonFormat::float32}, uint32_t(y.size()));
    if (!out)
        throw std::runtime_error("Error creating AVAudioPCMBuffer.");
    std::copy(y.begin(), y.end(), out->floatChannelData(0));
    // A new buffer reports zero valid frames until its length is set, whatever was copied into it.
    out->setFrameLength(uint32_t(y.size()));
    return out;
}

std::vector<bool> AutoGainFloat::voiceMask(int w, float k) const
{
    QElapsedTimer clock;
    clock.start();
    const qint64 t0 = clock.nsecsElapsed();
    const auto e = energyEnvelope(w);
    const qint64 t1 = clock.nsecsElapsed();
    const float threshold = k * mean(e);
    const qint64 t2 = clock.nsecsElapsed();
    std::vector<size_t> hits;
    // At least 1, or the loop below would stay on the same hit forever.
    const size_t half = size_t(std::max(1, std::max(1, w) / 2));
    for (size_t i = 0; i < e.size();) {
        if (e[i] > threshold) {
            hits.push_back(i);
            // Skips half a window, as marking this hit covers those samples. The mask can end
            // slightly sooner than AutoGain's: with w = 4 and hits at 10 to 13, only 10 and 12 are
            // kept and 8 to 13 is marked, not 8 to 14.
            i += half;
        } else {
            ++i;
        }
    }
    const qint64 t3 = clock.nsecsElapsed();
    std::vector<bool> mask(samples().size(), false);
    for (size_t hit : hits)
        mark(mask, hit, w);
    const qint64 t4 = clock.nsecsElapsed();
    qCDebug(lcAudio).noquote() << "t1 time:" << seconds(t0, t1) << "t2 time:" << seconds(t1, t2)
                               << "t3 time:" << seconds(t2, t3) << "t4 time:" << seconds(t3, t4);
    return mask;
}

std::vector<float> AutoGainFloat::normalize(const std::vector<float>& input, float gainDB, float windowDurationMs,
                                            float thresholdFactor)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 t0 = clock.nsecsElapsed();
    setSamples(input);
    // 50 ms at 16000 samples per second gives 800. Unlike AutoGain, which overwrites sampleRate
    // from the buffer, this class reads it, so it must match the input before the call.
    const int w = int(windowDurationMs / 1000.0f * sampleRate);
    const auto mask = voiceMask(w, thresholdFactor);
    const qint64 t1 = clock.nsecsElapsed();
    qCDebug(lcAudio).noquote() << "vad framesize:" << w << "vadMask length:" << mask.size()
                               << "audioData length:" << samples().size();
    std::vector<float> y = normalizeVoiced(mask);
    const qint64 t2 = clock.nsecsElapsed();
    const float gain = std::pow(10.0f, gainDB / 20.0f);
    for (float& v : y)
        v *= gain;
    const qint64 t3 = clock.nsecsElapsed();
    qCDebug(lcAudio).noquote() << "vad time:" << seconds(t0, t1) << "norm time:" << seconds(t1, t2)
                               << "gain time:" << seconds(t2, t3);
    return y;
}
