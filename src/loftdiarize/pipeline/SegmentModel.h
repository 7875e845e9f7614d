/*
 * Declares the windowed segmentation model, the description of evenly spaced windows and the
 * mapping from classes to speaker sets. slide drives infer and fills a SlidingWindow that places
 * the returned scores in time.
 */
#pragma once

#include "loftdiarize/pipeline/OnnxModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace loftdiarize {

// Window k runs from start + k * step for duration, all in seconds. sampleCount is a length in
// samples, and zero leaves it unset.
struct SlidingWindow {
    double start = 0.0;
    double step = 0.0;
    double duration = 0.0;
    uint64_t sampleCount = 0;
    double sampleRate = 16000.0;
};

// Per window: frames x class scores.
using WindowScores = std::vector<std::vector<std::vector<float>>>;

// Runs the segmentation model over 10-second windows every second, 8 windows per run.
class SegmentModel {
public:
    explicit SegmentModel(const std::string& modelPath);
    virtual ~SegmentModel() = default;

    // slide reaches the model only through this call, so an override replaces the network while
    // the windowing stays the same.
    virtual WindowScores infer(const std::vector<std::vector<float>>& batch) const;
    WindowScores slide(const std::vector<float>& signal, SlidingWindow& window, bool& tail, bool parallel) const;

    static constexpr double windowDuration = 10.0;
    static constexpr double windowStep = 1.0;
    static constexpr int32_t batchSize = 8;
    static constexpr float sampleRate = 16000.0f;

protected:
    SegmentModel() = default; // for scripted models in tests

private:
    // Stays null after the protected constructor, so a subclass built that way must override
    // infer.
    std::shared_ptr<Ort::Session> session_;
    NodeNames inputNames_;
    NodeNames outputNames_;
};

class Powerset {
public:
    Powerset(int numClasses, int maxSetSize);
    WindowScores toMultilabel(const WindowScores& scores, bool soft) const;
    const std::vector<std::vector<float>>& mapping() const { return mapping_; }

private:
    int32_t numClasses_;
    int32_t maxSetSize_;
    std::vector<std::vector<float>> mapping_;
};

int64_t binomial(int n, int k);

} // namespace loftdiarize
