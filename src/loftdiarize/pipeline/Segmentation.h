/*
 * Declares the steps that lead from sliding-window scores to speech regions. aggregateWindows
 * takes WindowScores and returns a FrameTimeline, which cropFrames and BinarizeBase accept;
 * binarize gives ClassRegions, and flattenRegions turns these into FlatRegion entries. A
 * FrameTimeline holds bare numbers, so the SlidingWindow that goes with it has to travel beside
 * it, as the out argument of one step and the window argument of the next.
 */
#pragma once

#include "loftdiarize/pipeline/SegmentModel.h"
#include "loftdiarize/pipeline/VoiceActivityDetector.h"

#include <functional>
#include <utility>
#include <vector>

namespace loftdiarize {

// Frames of the aggregated timeline: 10/586 s apart.
SlidingWindow frameWindow();

using FrameTimeline = std::vector<std::vector<float>>;

struct ClassRegions {
    std::vector<std::pair<double, double>> regions;
    int32_t classIndex = 0;
};

// Carries its own class index, so regions of several classes can stand in one list, which the
// nested form of ClassRegions does not allow.
struct FlatRegion {
    double start = 0;
    double end = 0;
    int32_t classIndex = 0;
};

class BinarizeBase {
public:
    // Virtual so that an implementation can be deleted through a BinarizeBase pointer.
    virtual ~BinarizeBase() = default;
    virtual std::vector<ClassRegions> binarize(const FrameTimeline& timeline, const SlidingWindow& window) = 0;
};

// Hysteresis thresholding of a frame timeline into regions per class.
class Binarize : public BinarizeBase {
public:
    Binarize(float onset, float offset, float minDurationOn, float minDurationOff, float padOnset, float padOffset);
    std::vector<ClassRegions> binarize(const FrameTimeline& timeline, const SlidingWindow& window) override;
    void addRegion(std::vector<ClassRegions>& classes, int32_t classIndex, std::pair<double, double> region) const;
    // Takes the regions by value and returns a list, so the caller's own list stays as it was.
    std::vector<std::pair<double, double>> fillGaps(std::vector<std::pair<double, double>> regions, float collar) const;

private:
    float onset_, offset_, minDurationOn_, minDurationOff_, padOnset_, padOffset_;
};

// Speech regions in seconds where exactly one speaker talks.
std::vector<timestamp_t> segmentSpeech(const std::vector<float>& signal, const std::string& modelPath);
std::vector<timestamp_t> segmentSpeechWithModel(const std::vector<float>& signal, const SegmentModel& model);

using ActivityTransform = std::function<WindowScores(const WindowScores&)>;
std::vector<timestamp_t> segmentationToRegions(const WindowScores& activity, const SlidingWindow& windows,
                                               const ActivityTransform& transform, int32_t signalLength, bool tail,
                                               double warmUp);
WindowScores singleSpeakerActivity(const WindowScores& activity);
// The result comes in two parts, the returned frames and the window written to out; pass both on
// together.
FrameTimeline aggregateWindows(const WindowScores& scores, const SlidingWindow& windows, const SlidingWindow& frames,
                               double warmUpStart, double warmUpEnd, float missing, double epsilon, bool hamming,
                               bool skipAverage, SlidingWindow& out);
FrameTimeline cropFrames(const FrameTimeline& timeline, const SlidingWindow& window, double start, double end,
                         SlidingWindow& out);
std::vector<FlatRegion> flattenRegions(const std::vector<ClassRegions>& classes);
bool regionsOverlap(const std::vector<std::pair<double, double>>& a, const std::vector<std::pair<double, double>>& b);

} // namespace loftdiarize
