/*
 * Cuts a recording down to its speech: run asks the detector for speech ranges in the background,
 * and speechOf turns those ranges into samples. Without a detector, done is called directly,
 * before run returns; otherwise it comes later, through the receiver.
 */
#include "dictation/TrimStep.h"

#include "core/Logging.h"
#include "core/Background.h"

RecordingSamples TrimStep::speechOf(const RecordingSamples& samples,
                                    const std::vector<std::pair<size_t, size_t>>& ranges)
{
    // Padded ranges may touch or overlap: each sample is taken once.
    std::vector<std::pair<size_t, size_t>> merged;
    // Ranges must come ordered by begin, since each is compared only with the last merged one.
    // With 1000 samples, (0, 500), (400, 900) and (1200, 1500) give the single range (0, 900): the
    // third is cut to end at 1000, before its begin, and dropped.
    for (auto [begin, end] : ranges) {
        end = std::min(end, samples.size());
        if (end <= begin)
            continue;
        if (!merged.empty() && begin <= merged.back().second)
            merged.back().second = std::max(merged.back().second, end);
        else
            merged.emplace_back(begin, end);
    }
    if (merged.empty())
        return {};
    if (merged.size() == 1)
        return samples.slice(merged[0].first, merged[0].second);
    size_t total = 0;
    for (const auto& [begin, end] : merged)
        total += end - begin;
    std::vector<float> joined;
    joined.reserve(total);
    const std::span<const float> all = samples.span();
    for (const auto& [begin, end] : merged)
        joined.insert(joined.end(), all.begin() + ptrdiff_t(begin), all.begin() + ptrdiff_t(end));
    return RecordingSamples::adopt(std::move(joined));
}

void TrimStep::run(QObject* receiver, std::shared_ptr<SilenceDetectorPort> detector, RecordingSamples samples,
                   std::function<void(TrimResult)> done)
{
    if (!detector) {
        qCInfo(lcDictation).noquote() << "VAD not initialized, skipping.";
        done(TrimResult{TrimResult::Kind::untrimmed, std::move(samples)});
        return;
    }
    runInBackground<TrimResult>(
        receiver,
        [detector, samples]() -> TrimResult {
            const auto ranges = detector->speechRanges(samples.span(), paddingMs);
            // No value means the detector failed; an empty list is a real answer and ends as
            // silence below.
            if (!ranges) {
                qCCritical(lcDictation).noquote() << "Voice activity detection failed; keeping the whole recording";
                return {TrimResult::Kind::untrimmed, samples};
            }
            RecordingSamples speech = speechOf(samples, *ranges);
            if (speech.empty())
                return {TrimResult::Kind::silence, {}};
            return {TrimResult::Kind::speech, std::move(speech)};
        },
        std::move(done));
}
