/*
 * Finds speech regions by scoring fixed-size windows one after another. process resets all state,
 * cuts the signal into windows and hands each to scoreWindow, which asks the SpeechScorer for a
 * probability and updates a small state machine. That machine keeps one open region and adds it to
 * regions_ once enough silence follows or the region grows too long. OnnxSpeechScorer carries
 * recurrent state from window to window, so windows must be scored in signal order and reset must
 * come before a new signal.
 */
#include "loftdiarize/pipeline/VoiceActivityDetector.h"

#include "loftdiarize/pipeline/OnnxModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace loftdiarize {

std::string timestamp_t::toString() const
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, "{start:%08d,end:%08d}", int(start), int(end));
    if (n < 0)
        return {};
    // snprintf returns the length without the terminator, even if the text did not fit, so n is
    // also the size needed for the second attempt below.
    if (size_t(n) < sizeof buffer)
        return std::string(buffer, size_t(n));
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "{start:%08d,end:%08d}", int(start), int(end));
    text.resize(size_t(n));
    return text;
}

namespace {

// Runs the model on one window at a time and feeds the returned state into the next call. state_
// holds 256 floats, the product of stateShape_ (2 x 1 x 128); change both together.
class OnnxSpeechScorer : public SpeechScorer {
public:
    OnnxSpeechScorer(const std::string& modelPath, int sampleRate, int64_t windowSamples)
        : memoryInfo_(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault))
        , input_(size_t(windowSamples), 0.0f)
        , state_(256, 0.0f)
        , sampleRateInput_{sampleRate}
        , inputShape_{1, windowSamples}
    {
        OnnxModel builder(modelPath);
        session_ = builder.createSession(false, true);
        inputs_ = inputNames(*session_);
        outputs_ = outputNames(*session_);
        // The rate input is a scalar in some exports and a one-element vector in others.
        for (size_t i = 0; i < inputs_.names.size(); ++i) {
            if (inputs_.names[i] == "sr") {
                const auto shape = session_->GetInputTypeInfo(i).GetTensorTypeAndShapeInfo().GetShape();
                if (shape.empty())
                    sampleRateShape_.clear();
            }
        }
        // Fails at construction, so a model with other node names does not get as far as score,
        // which addresses nodes by these names.
        requireNames(inputs_, {"input", "state", "sr"});
        requireNames(outputs_, {"output", "stateN"});
    }

    float score(const std::vector<float>& window) override
    {
        // input_ has a fixed size of windowSamples, so window must not be longer.
        std::copy(window.begin(), window.end(), input_.begin());
        std::vector<Ort::Value> values;
        // These tensors borrow the member buffers instead of copying them, so the buffers must
        // stay alive and keep their size until Run returns.
        values.push_back(Ort::Value::CreateTensor<float>(memoryInfo_, input_.data(), input_.size(), inputShape_.data(),
                                                         inputShape_.size()));
        values.push_back(Ort::Value::CreateTensor<float>(memoryInfo_, state_.data(), state_.size(), stateShape_.data(),
                                                         stateShape_.size()));
        values.push_back(Ort::Value::CreateTensor<int64_t>(memoryInfo_, sampleRateInput_.data(), 1,
                                                           sampleRateShape_.data(), sampleRateShape_.size()));
        const char* in[] = {"input", "state", "sr"};
        const char* out[] = {"output", "stateN"};
        auto results = session_->Run(Ort::RunOptions{nullptr}, in, values.data(), 3, out, 2);
        const float p = results[0].GetTensorData<float>()[0];
        const size_t stateCount = results[1].GetTensorTypeAndShapeInfo().GetElementCount();
        // Protects the copy below, which reads state_.size() values from the result.
        if (stateCount < state_.size())
            throw std::runtime_error("Voice activity model returned a state of the wrong size");
        const float* next = results[1].GetTensorData<float>();
        std::copy(next, next + state_.size(), state_.begin());
        return p;
    }

    void reset() override { std::fill(state_.begin(), state_.end(), 0.0f); }

private:
    static void requireNames(const NodeNames& present, std::initializer_list<const char*> wanted)
    {
        for (const char* name : wanted)
            if (std::find(present.names.begin(), present.names.end(), name) == present.names.end())
                throw std::runtime_error(std::string("Voice activity model has no node named ") + name);
    }

    std::shared_ptr<Ort::Session> session_;
    Ort::MemoryInfo memoryInfo_;
    NodeNames inputs_;
    NodeNames outputs_;
    std::vector<float> input_;
    std::vector<float> state_;
    std::vector<int64_t> sampleRateInput_;
    std::vector<int64_t> inputShape_;
    std::vector<int64_t> stateShape_{2, 1, 128};
    std::vector<int64_t> sampleRateShape_{1};
};

} // namespace

std::unique_ptr<SpeechScorer> makeOnnxSpeechScorer(const std::string& modelPath, int sampleRate, int64_t windowSamples)
{
    return std::make_unique<OnnxSpeechScorer>(modelPath, sampleRate, windowSamples);
}

VoiceActivityDetector::VoiceActivityDetector(const std::string& modelPath, int sampleRate, int windowMs,
                                             int minSilenceMs, int minSpeechMs, float threshold, float maxSpeechSeconds)
{
    // Has to run first: it computes windowSamples_, which sizes the scorer's input.
    configure(sampleRate, windowMs, minSilenceMs, minSpeechMs, threshold, maxSpeechSeconds);
    scorer_ = makeOnnxSpeechScorer(modelPath, sampleRate, windowSamples_);
}

VoiceActivityDetector::VoiceActivityDetector(std::unique_ptr<SpeechScorer> scorer, int sampleRate, int windowMs,
                                             int minSilenceMs, int minSpeechMs, float threshold, float maxSpeechSeconds)
    : scorer_(std::move(scorer))
{
    configure(sampleRate, windowMs, minSilenceMs, minSpeechMs, threshold, maxSpeechSeconds);
}

// Converts all durations to samples. At 16000 Hz there are 16 samples per ms, so a 32 ms window
// holds 512. The division is whole-numbered: 11025 Hz counts as 11 per ms, and a rate below 1000
// Hz gives 0 and ends in the exception.
void VoiceActivityDetector::configure(int sampleRate, int windowMs, int minSilenceMs, int minSpeechMs, float threshold,
                                      float maxSpeechSeconds)
{
    sampleRate_ = sampleRate;
    samplesPerMs_ = sampleRate / 1000;
    windowSamples_ = int64_t(windowMs) * samplesPerMs_;
    if (windowSamples_ < 1)
        throw std::invalid_argument("VAD window must hold at least one sample");
    threshold_ = threshold;
    minSilenceSamples_ = minSilenceMs * samplesPerMs_;
    longSilenceSamples_ = 98 * samplesPerMs_;
    minSpeechSamples_ = minSpeechMs * samplesPerMs_;
    // One window is taken off the limit: 10 s at 16000 Hz with 512-sample windows gives 159488.
    maxSpeechSamples_ = float(sampleRate) * maxSpeechSeconds - float(windowSamples_);
}

void VoiceActivityDetector::reset()
{
    if (scorer_)
        scorer_->reset();
    inSpeech_ = false;
    silenceStart_ = 0;
    position_ = 0;
    candidateEnd_ = 0;
    candidateStart_ = 0;
    regions_.clear();
    // A start of -1 marks that no region is open; process relies on it after the last window.
    openRegion_ = timestamp_t(-1, -1);
}

std::vector<timestamp_t> VoiceActivityDetector::process(const std::vector<float>& samples)
{
    reset();
    audioLengthSamples_ = int32_t(std::min<size_t>(samples.size(), size_t(std::numeric_limits<int32_t>::max())));
    const size_t n = samples.size();
    const size_t w = size_t(windowSamples_);
    std::vector<float> window(w);
    // Only full windows are scored. Of 16000 samples with a window of 512, 31 windows cover 15872
    // and the last 128 get no score.
    for (size_t j = 0; n >= w && j + w <= n; j += w) {
        std::copy(samples.begin() + std::ptrdiff_t(j), samples.begin() + std::ptrdiff_t(j + w), window.begin());
        scoreWindow(window);
    }
    // Speech still open at the end is closed at the signal's last sample, whatever its length, and
    // the state goes back to idle.
    if (openRegion_.start >= 0) {
        openRegion_.end = double(n);
        regions_.push_back(openRegion_);
        openRegion_ = timestamp_t(-1, -1);
        candidateEnd_ = candidateStart_ = 0;
        silenceStart_ = 0;
        inSpeech_ = false;
    }
    return regions_;
}

// Handles one window. position_ moves on before the decisions, so it marks the window's end and
// before its start. As it is then above zero, 0 can stand for "none" in silenceStart_ and
// candidateEnd_.
void VoiceActivityDetector::scoreWindow(const std::vector<float>& window)
{
    const float p = scorer_->score(window);
    const uint32_t before = position_;
    position_ += uint32_t(windowSamples_);

    if (p >= threshold_) {
        if (silenceStart_ != 0) {
            silenceStart_ = 0;
            // Speech has resumed after a possible cut point. Its start is noted once, so that a
            // later forced cut can leave out the pause.
            if (candidateStart_ < candidateEnd_)
                candidateStart_ = int32_t(before);
        }
        if (!inSpeech_) {
            inSpeech_ = true;
            openRegion_.start = double(position_) - double(windowSamples_);
        }
        return;
    }
    // Length is checked only in windows below the threshold, since speech windows have returned
    // above. An overlong region is cut at the last long pause if there was one, otherwise at the
    // current position.
    if (inSpeech_ && double(position_) - openRegion_.start > double(maxSpeechSamples_)) {
        if (candidateEnd_ > 0) {
            openRegion_.end = candidateEnd_;
            regions_.push_back(openRegion_);
            openRegion_ = timestamp_t(-1, -1);
            // No speech since the pause means the region simply ends. Otherwise a new region opens
            // where speech resumed, and inSpeech_ stays true.
            if (candidateStart_ < candidateEnd_)
                inSpeech_ = false;
            else
                openRegion_.start = candidateStart_;
        } else {
            openRegion_.end = position_;
            regions_.push_back(openRegion_);
            openRegion_ = timestamp_t(-1, -1);
            inSpeech_ = false;
        }
        candidateEnd_ = candidateStart_ = 0;
        silenceStart_ = 0;
        return;
    }
    // The lower second threshold prevents flicker: with 0.5, a score between 0.35 and 0.5 neither
    // starts a silence nor ends one.
    if (double(p) < double(threshold_) - 0.15 && inSpeech_) {
        if (silenceStart_ == 0)
            silenceStart_ = position_;
        // Silence counts from the end of the first quiet window. With 512-sample windows and a
        // minimum of 1600, quiet windows in a row give 0, 512, 1024, 1536 and 2048, so the fifth
        // can close the region.
        const uint32_t silence = position_ - silenceStart_;
        // A pause above 98 ms is remembered as a cut point even if it is too short to end the
        // region.
        if (silence > uint32_t(longSilenceSamples_))
            candidateEnd_ = int32_t(silenceStart_);
        if (silence < uint32_t(minSilenceSamples_))
            return;
        openRegion_.end = silenceStart_;
        // A region that is not longer than the minimum stays open with its start, and later speech
        // continues it.
        if (openRegion_.end - openRegion_.start > double(minSpeechSamples_)) {
            regions_.push_back(openRegion_);
            openRegion_ = timestamp_t(-1, -1);
            candidateEnd_ = candidateStart_ = 0;
            silenceStart_ = 0;
            inSpeech_ = false;
        }
    }
}

} // namespace loftdiarize
