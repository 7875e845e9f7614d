#pragma once

#include "diarization/Loftdiarize.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

// The silence detector: its own voice-activity-only diarizer.
class SileroVAD {
public:
    // Nothing when the diarizer cannot be made ("An error occurred while initializing
    // Loftdiarize for VAD" on standard output). The detector always runs at 16000 Hz;
    // sampleRate only converts the padding.
    static std::unique_ptr<SileroVAD> create(const QString& modelPath, int windowMs, int minSilenceMs, int minSpeechMs,
                                             qint64 sampleRate, float threshold = 0.5f);

    // Regions in sample positions; nothing when detection failed (keep the samples then).
    std::optional<std::vector<LoftdiarizeTimestamp>> speechTimestamps(const std::vector<float>& samples)
    {
        return speechTimestamps(samples.data(), samples.size());
    }
    std::optional<std::vector<LoftdiarizeTimestamp>> speechTimestamps(const float* samples, size_t sampleCount);
    // The samples of each region widened by paddingMs on both sides, concatenated.
    std::vector<float> extractSpeech(const std::vector<float>& samples,
                                     const std::vector<LoftdiarizeTimestamp>& regions, int paddingMs) const;

    // Each region widened by paddingMs on both sides, as sample ranges [begin, end) within
    // total samples.
    std::vector<std::pair<size_t, size_t>> speechRanges(size_t total, const std::vector<LoftdiarizeTimestamp>& regions,
                                                        int paddingMs) const;

    const std::shared_ptr<Loftdiarize>& loftdiarizePtr() const { return loftdiarize_; }
    void setLoftdiarizePtr(std::shared_ptr<Loftdiarize> value) { loftdiarize_ = std::move(value); }
    qint64 sampleRate() const { return sampleRate_; }
    void setSampleRate(qint64 value) { sampleRate_ = value; }

private:
    SileroVAD(std::shared_ptr<Loftdiarize> loftdiarize, qint64 sampleRate);

    std::shared_ptr<Loftdiarize> loftdiarize_;
    qint64 sampleRate_;
};
