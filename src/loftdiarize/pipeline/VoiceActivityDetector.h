#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace loftdiarize {

// A speech region: first sample and the sample after the last one.
struct timestamp_t {
    double start = -1;
    double end = -1;
    timestamp_t() = default;
    timestamp_t(double s, double e)
        : start(s)
        , end(e)
    {
    }
    bool operator==(const timestamp_t& other) const { return start == other.start && end == other.end; }
    std::string toString() const;
};

// Scores one window of samples: the speech probability. Keeps its own recurrent state;
// reset() clears it before a new signal.
class SpeechScorer {
public:
    virtual ~SpeechScorer() = default;
    virtual float score(const std::vector<float>& window) = 0;
    virtual void reset() = 0;
};

// Runs the recurrent voice-activity model ("input", "state", "sr" -> "output", "stateN").
std::unique_ptr<SpeechScorer> makeOnnxSpeechScorer(const std::string& modelPath, int sampleRate, int64_t windowSamples);

// Speech regions from per-window probabilities with two thresholds and minimum lengths.
class VoiceActivityDetector {
public:
    VoiceActivityDetector(const std::string& modelPath, int sampleRate, int windowMs, int minSilenceMs, int minSpeechMs,
                          float threshold, float maxSpeechSeconds);
    // The same rules over any scorer (tests script the probabilities).
    VoiceActivityDetector(std::unique_ptr<SpeechScorer> scorer, int sampleRate, int windowMs, int minSilenceMs,
                          int minSpeechMs, float threshold, float maxSpeechSeconds);

    std::vector<timestamp_t> process(const std::vector<float>& samples);
    void reset();

    int64_t windowSamples() const { return windowSamples_; }
    int32_t minSilenceSamples() const { return minSilenceSamples_; }
    int32_t minSpeechSamples() const { return minSpeechSamples_; }
    float threshold() const { return threshold_; }

private:
    void configure(int sampleRate, int windowMs, int minSilenceMs, int minSpeechMs, float threshold,
                   float maxSpeechSeconds);
    void scoreWindow(const std::vector<float>& window);

    std::unique_ptr<SpeechScorer> scorer_;
    int64_t windowSamples_ = 0;
    int32_t sampleRate_ = 16000;
    int32_t samplesPerMs_ = 16;
    float threshold_ = 0.5f;
    int32_t minSilenceSamples_ = 0;
    int32_t longSilenceSamples_ = 0;
    int32_t minSpeechSamples_ = 0;
    float maxSpeechSamples_ = 0;
    int32_t audioLengthSamples_ = 0;
    bool inSpeech_ = false;
    uint32_t silenceStart_ = 0;
    uint32_t position_ = 0;
    int32_t candidateEnd_ = 0;
    int32_t candidateStart_ = 0;
    std::vector<timestamp_t> regions_;
    timestamp_t openRegion_;
};

} // namespace loftdiarize
