#pragma once

// Speaker diarization and silence detection over a recording's samples.

#include <QList>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct SpeakerTurn;

// A speaker stream over a running recording.
class LiveDiarizationPort {
public:
    virtual ~LiveDiarizationPort() = default;
    // Blocking; called off the main thread, one call at a time. The stream's time line so far.
    virtual QList<SpeakerTurn> process(std::span<const float> newSamples) = 0;
};

class DiarizationPort {
public:
    virtual ~DiarizationPort() = default;
    // Blocking; called off the main thread.
    virtual QList<SpeakerTurn> diarize(std::span<const float> samples) = 0;
    // A new speaker stream; none when the engine cannot make one.
    virtual std::shared_ptr<LiveDiarizationPort> makeLiveStream() { return nullptr; }
};

class SilenceDetectorPort {
public:
    virtual ~SilenceDetectorPort() = default;
    // Blocking; the speech intervals (each padded) as sample ranges [begin, end), in order
    // and apart. Empty when no speech was found; none when the detector failed to run.
    virtual std::optional<std::vector<std::pair<size_t, size_t>>> speechRanges(std::span<const float> samples,
                                                                               int paddingMs)
        = 0;
};
