/*
 * Finds speech with a diarizer of its own and turns the regions found into padded audio or padded
 * index ranges. A caller first gets regions from speechTimestamps, then passes them to
 * extractSpeech or speechRanges, which need only the sample rate and not the diarizer.
 */
#include "diarization/SileroVAD.h"

#include "core/Logging.h"

#include <algorithm>

SileroVAD::SileroVAD(std::shared_ptr<Loftdiarize> loftdiarize, qint64 sampleRate)
    : loftdiarize_(std::move(loftdiarize))
    , sampleRate_(sampleRate)
{
}

std::unique_ptr<SileroVAD> SileroVAD::create(const QString& modelPath, int windowMs, int minSilenceMs, int minSpeechMs,
                                             qint64 sampleRate, float threshold)
{
    try {
        auto diarizer = std::make_shared<Loftdiarize>(LoftdiarizeOptions::silenceDetectorConfig(
            modelPath, int(windowMs), int(minSilenceMs), int(minSpeechMs), threshold));
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<SileroVAD>(new SileroVAD(std::move(diarizer), sampleRate));
    } catch (const std::exception&) {
        qCCritical(lcDiarization) << "An error occurred while initializing Loftdiarize for VAD";
        return nullptr;
    }
}

std::optional<std::vector<LoftdiarizeTimestamp>> SileroVAD::speechTimestamps(const float* samples, size_t sampleCount)
{
    // The pointer can be null after setLoftdiarizePtr; that is reported like a failed detection,
    // not as silence.
    if (!loftdiarize_)
        return std::nullopt;
    return loftdiarize_->detectSpeech(samples, sampleCount);
}

std::vector<float> SileroVAD::extractSpeech(const std::vector<float>& samples,
                                            const std::vector<LoftdiarizeTimestamp>& regions, int paddingMs) const
{
    std::vector<float> out;
    // At 16000 Hz, 200 ms of padding is 3200 samples. A region from 1000 to 5000 then becomes 0 to
    // 8200, cut at the end of the recording if that comes sooner.
    const qint64 padding = qint64(paddingMs) * sampleRate_ / 1000;
    const qint64 total = qint64(samples.size());
    for (const LoftdiarizeTimestamp& region : regions) {
        const qint64 from = std::max<qint64>(0, qint64(region.start) - padding);
        const qint64 to = std::min<qint64>(total, qint64(region.end) + padding);
        // Skips regions left empty by the clamping, such as one lying wholly past the end, where
        // the iterators would be reversed.
        if (to > from)
            out.insert(out.end(), samples.begin() + from, samples.begin() + to);
    }
    return out;
}

// Uses the same bounds as extractSpeech but returns positions instead of copying audio. Regions
// are treated one by one in the order given, without merging.
std::vector<std::pair<size_t, size_t>>
SileroVAD::speechRanges(size_t total, const std::vector<LoftdiarizeTimestamp>& regions, int paddingMs) const
{
    std::vector<std::pair<size_t, size_t>> out;
    const qint64 padding = qint64(paddingMs) * sampleRate_ / 1000;
    for (const LoftdiarizeTimestamp& region : regions) {
        const qint64 from = std::max<qint64>(0, qint64(region.start) - padding);
        const qint64 to = std::min<qint64>(qint64(total), qint64(region.end) + padding);
        if (to > from)
            out.emplace_back(size_t(from), size_t(to));
    }
    return out;
}
