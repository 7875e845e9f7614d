#pragma once

#include "dictation/DictationPorts.h"

#include <QObject>
#include <memory>

// The voice-activity step: the speech of a recording. Ends in one of three results.
struct TrimResult {
    enum class Kind {
        speech, // samples holds the speech
        silence, // the detector ran and found no speech
        untrimmed, // not trimmed (off, no detector, or the detector failed): all samples
    };
    Kind kind = Kind::untrimmed;
    RecordingSamples samples;
};

class TrimStep {
public:
    static constexpr int paddingMs = 200;

    // Runs the detector off the main thread; done runs on receiver's thread. A failed run
    // keeps every sample: it is no proof of silence.
    static void run(QObject* receiver, std::shared_ptr<SilenceDetectorPort> detector, RecordingSamples samples,
                    std::function<void(TrimResult)> done);

    // The speech ranges over samples: one range is a view of the same buffer; several are
    // joined into a buffer of the speech only.
    static RecordingSamples speechOf(const RecordingSamples& samples,
                                     const std::vector<std::pair<size_t, size_t>>& ranges);
};
