#pragma once

// The diarization engine and the silence detector behind their dictation ports.

#include "dictation/DictationPorts.h"
#include <memory>
#include <mutex>

class Loftdiarize;
class SileroVAD;

namespace sayloft::app {

// The diarization engine; calls on its handle are serialised.
class Diarizer final : public DiarizationPort {
public:
    explicit Diarizer(std::shared_ptr<Loftdiarize> engine)
        : engine_(std::move(engine))
    {
    }
    QList<SpeakerTurn> diarize(std::span<const float> samples) override;
    std::shared_ptr<LiveDiarizationPort> makeLiveStream() override;
    Loftdiarize* engine() const { return engine_.get(); }

private:
    std::shared_ptr<Loftdiarize> engine_;
    std::mutex mutex_;
};

// Starts the engine from the catalogue's three model files; none when one is missing or
// the engine cannot be created.
std::shared_ptr<Diarizer> startDiarizationEngine();

class SilenceDetector final : public SilenceDetectorPort {
public:
    explicit SilenceDetector(std::unique_ptr<SileroVAD> vad);
    ~SilenceDetector() override;
    std::optional<std::vector<std::pair<size_t, size_t>>> speechRanges(std::span<const float> samples,
                                                                       int paddingMs) override;
    // The silence detector over the voice-activity model; none when it cannot be made.
    static std::shared_ptr<SilenceDetector> create();

private:
    std::unique_ptr<SileroVAD> vad_;
    std::mutex mutex_;
};

} // namespace sayloft::app
