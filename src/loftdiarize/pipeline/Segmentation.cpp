/*
 * Turns a recording into time regions in which exactly one speaker is active. The model's window
 * scores become speaker flags, then single-speaker activity, which aggregateWindows averages onto
 * one frame timeline. That timeline is cropped if the last window was padded, thresholded by
 * Binarize and flattened into a list sorted by start. A SlidingWindow travels beside each timeline
 * to give its frames a time, so the two must be passed on together.
 */
#include "loftdiarize/pipeline/Segmentation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace loftdiarize {

// Splits 10 seconds into 586 adjoining frames of about 0.017 seconds each.
SlidingWindow frameWindow()
{
    SlidingWindow w;
    w.start = 0.0;
    w.step = 10.0 / 586.0;
    w.duration = 10.0 / 586.0;
    w.sampleCount = 0;
    w.sampleRate = 16000.0;
    return w;
}

// Reduces each frame to one value: flags 0, 1, 0 sum to 1 and give 1, while silence and two
// simultaneous speakers give 0. The exact comparison suits flags of 0 and 1; fractional scores
// would rarely match.
WindowScores singleSpeakerActivity(const WindowScores& activity)
{
    WindowScores result;
    if (activity.empty() || activity.front().empty())
        return result;
    const size_t frames = activity.front().size();
    for (const auto& window : activity) {
        std::vector<std::vector<float>> single(frames, std::vector<float>(1, 0.0f));
        for (size_t f = 0; f < frames && f < window.size(); ++f) {
            float sum = 0.0f;
            for (float v : window[f])
                sum += v;
            single[f][0] = sum == 1.0f ? 1.0f : 0.0f;
        }
        result.push_back(std::move(single));
    }
    return result;
}

// Lays overlapping windows onto one timeline and takes a weighted mean per frame and class. Two
// windows scoring 1 and 0 with weights 0.9 and 0.3 give 0.9 / 1.2 = 0.75. skipAverage returns the
// weighted sum instead, and cells no window covers get missing. out is filled even when there are
// no scores.
FrameTimeline aggregateWindows(const WindowScores& scores, const SlidingWindow& windows, const SlidingWindow& frames,
                               double warmUpStart, double warmUpEnd, float missing, double epsilon, bool hamming,
                               bool skipAverage, SlidingWindow& out)
{
    out = frames;
    out.start = windows.start;
    out.sampleCount = 0;
    out.sampleRate = 16000.0;
    if (scores.empty() || scores.front().empty() || scores.front().front().empty())
        return {};
    const size_t f = scores.front().size();
    const size_t c = scores.front().front().size();
    std::vector<double> h(f, 1.0), w(f, 1.0);
    // The Hamming curve lets the middle of a window count more than its edges, where it drops to
    // 0.08.
    if (hamming && f > 1)
        for (size_t i = 0; i < f; ++i)
            h[i] = 0.54 - 0.46 * std::cos(2.0 * M_PI * double(i) / double(f - 1));
    // Warm-up times become frame counts: 1 second of a 10-second window with 586 frames is 58.6,
    // rounded to 59. Those frames get a tiny weight, so overlapping windows outweigh them.
    const size_t warmStart = size_t(std::round(warmUpStart / windows.duration * double(f)));
    const size_t warmEnd = size_t(std::round(warmUpEnd / windows.duration * double(f)));
    for (size_t i = 0; i < std::min(warmStart, f); ++i)
        w[i] = epsilon;
    for (size_t i = 0; i < std::min(warmEnd, f); ++i)
        w[f - 1 - i] = epsilon;

    // Finds the frame whose middle lies nearest to t, never below 0. Callers add half a frame to a
    // start time to cancel the half subtracted here: with the frames above, a window starting at 1
    // second maps to 58.6, rounded to frame 59.
    auto closestFrame = [&](double t) {
        const double v = (t - frames.start - 0.5 * frames.duration) / frames.step;
        return int64_t(std::max(0.0, std::nearbyint(v)));
    };
    // Three windows of 10 seconds, 1 second apart, end at 12 seconds. That is frame 703.2, rounded
    // to 703, so the timeline has 704 frames.
    const double lastEnd = double(scores.size() - 1) * windows.step + windows.duration;
    const int64_t total = closestFrame(windows.start + lastEnd + 0.5 * frames.duration) + 1;
    const size_t t = size_t(std::max<int64_t>(total, 0));
    std::vector<double> sums(t * c, 0.0), weights(t * c, 0.0), coverage(t * c, 0.0);
    for (size_t k = 0; k < scores.size(); ++k) {
        const double windowStart = windows.start + double(k) * windows.step;
        const size_t s = size_t(closestFrame(windowStart + 0.5 * frames.duration));
        // The bound on s + i drops frames of late windows that would land past the end of the
        // timeline.
        for (size_t i = 0; i < f && s + i < t; ++i) {
            if (i >= scores[k].size())
                break;
            for (size_t cls = 0; cls < c && cls < scores[k][i].size(); ++cls) {
                double x = scores[k][i][cls];
                double covered = 1.0;
                // A NaN score counts as no data: it adds neither value nor weight, so it does not
                // pull the mean towards zero.
                if (std::isnan(x)) {
                    x = 0.0;
                    covered = 0.0;
                }
                const size_t at = (s + i) * c + cls;
                sums[at] += x * h[i] * w[i];
                weights[at] += covered * h[i] * w[i];
                coverage[at] = std::max(coverage[at], covered);
            }
        }
    }
    FrameTimeline timeline(t, std::vector<float>(c, missing));
    for (size_t i = 0; i < t; ++i)
        for (size_t cls = 0; cls < c; ++cls) {
            const size_t at = i * c + cls;
            // Coverage is tracked apart from the weights so that a cell with only a tiny warm-up
            // weight is not mistaken for an empty one.
            if (coverage[at] == 0.0)
                continue;
            // The lower limit keeps the division away from zero when the weights are vanishingly
            // small.
            timeline[i][cls] = float(skipAverage ? sums[at] : sums[at] / std::max(weights[at], epsilon));
        }
    return timeline;
}

FrameTimeline cropFrames(const FrameTimeline& timeline, const SlidingWindow& window, double start, double end,
                         SlidingWindow& out)
{
    // Subtracting the duration also admits a frame that begins before start but reaches it. For
    // start 0 the result is negative and is raised to 0 below.
    const float firstF = std::ceil(float((start - window.duration - window.start) / window.step));
    const int64_t first = std::max<int64_t>(0, int64_t(firstF));
    // The frame containing end is included: with 586 frames per 10 seconds, an end of 2.0 gives
    // floor(117.2) + 1 = 118, so the last frame kept is 117.
    int64_t last = int64_t(std::floor((end - window.start) / window.step)) + 1;
    last = std::min<int64_t>(last, int64_t(timeline.size()));
    FrameTimeline cropped;
    for (int64_t i = first; i < last; ++i)
        cropped.push_back(timeline[size_t(i)]);
    out = window;
    out.sampleCount = uint64_t(window.duration * double(timeline.size()) * 16000.0);
    out.sampleRate = 16000.0;
    out.start = 0.0;
    return cropped;
}

Binarize::Binarize(float onset, float offset, float minDurationOn, float minDurationOff, float padOnset,
                   float padOffset)
    : onset_(onset)
    , offset_(offset)
    , minDurationOn_(minDurationOn)
    , minDurationOff_(minDurationOff)
    , padOnset_(padOnset)
    , padOffset_(padOffset)
{
}

// An entry is created with a class's first region, so classes that never become active have none.
void Binarize::addRegion(std::vector<ClassRegions>& classes, int32_t classIndex, std::pair<double, double> region) const
{
    for (auto& entry : classes) {
        if (entry.classIndex == classIndex) {
            entry.regions.push_back(region);
            return;
        }
    }
    classes.push_back({{region}, classIndex});
}

// Merges regions separated by less than collar. With a collar of 0.5, (0, 1), (1.3, 2) and (3, 4)
// become (0, 2) and (3, 4). A collar of 0 still merges overlapping regions but leaves touching
// ones apart. Sorting first means that only the last merged region has to be compared.
std::vector<std::pair<double, double>> Binarize::fillGaps(std::vector<std::pair<double, double>> regions,
                                                          float collar) const
{
    std::sort(regions.begin(), regions.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& region : regions) {
        if (!merged.empty() && region.first - merged.back().second < double(collar)) {
            merged.back().first = std::min(merged.back().first, region.first);
            merged.back().second = std::max(merged.back().second, region.second);
        } else {
            merged.push_back(region);
        }
    }
    return merged;
}

// Thresholds each class with two levels: a region opens when the score rises above onset and
// closes when it falls below offset. With onset 0.6 and offset 0.4, scores 0.7, 0.5, 0.3 open at
// the first frame, hold through the second and close at the third. Bounds are frame middles in
// seconds, widened by the padding.
std::vector<ClassRegions> Binarize::binarize(const FrameTimeline& timeline, const SlidingWindow& window)
{
    std::vector<ClassRegions> classes;
    if (timeline.empty() || timeline.front().empty())
        return classes;
    const size_t n = timeline.size();
    std::vector<float> times(n, 0.0f);
    const int64_t durationSamples = int64_t(std::round(window.duration * window.sampleRate));
    const int64_t stepSamples = int64_t(std::round(window.step * window.sampleRate));
    double offset = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            offset += window.step;
            const int64_t previousEnd = durationSamples + int64_t(i - 1) * stepSamples;
            if (window.sampleCount > 0 && previousEnd >= int64_t(window.sampleCount)) {
                times[i] = 0.0f;
                continue;
            }
        }
        // Takes the middle of the frame, halfway between offset and offset + duration.
        times[i] = float((offset + offset + window.duration) / 2.0);
    }
    const size_t classCount = timeline.front().size();
    for (size_t k = 0; k < classCount; ++k) {
        float start = times[0];
        bool active = timeline[0][k] > onset_;
        for (size_t j = 1; j < n; ++j) {
            const float t = times[j];
            const float y = timeline[j][k];
            if (active) {
                if (y < offset_) {
                    addRegion(classes, int32_t(k), {double(start - padOnset_), double(t + padOffset_)});
                    active = false;
                    start = t;
                }
            } else if (y > onset_) {
                active = true;
                start = t;
            }
        }
        // A region still open at the end is closed at the last frame's time.
        if (active)
            addRegion(classes, int32_t(k), {double(start - padOnset_), double(times[n - 1] + padOffset_)});
    }
    // Runs after padding, which can make neighbours overlap, and before the minimum length is
    // applied. Two 0.3-second pieces joined here can therefore survive a minimum of 0.5 that each
    // would fail alone.
    if (padOnset_ > 0.0f || padOffset_ > 0.0f || minDurationOff_ > 0.0f)
        for (auto& entry : classes)
            entry.regions = fillGaps(entry.regions, minDurationOff_);
    if (minDurationOn_ > 0.0f)
        for (auto& entry : classes)
            std::erase_if(entry.regions, [this](const auto& r) { return r.second - r.first < double(minDurationOn_); });
    return classes;
}

std::vector<FlatRegion> flattenRegions(const std::vector<ClassRegions>& classes)
{
    std::vector<FlatRegion> flat;
    for (const auto& entry : classes)
        for (const auto& region : entry.regions)
            flat.push_back({region.first, region.second, entry.classIndex});
    // The stable sort keeps regions with equal starts in class order.
    std::stable_sort(flat.begin(), flat.end(),
                     [](const FlatRegion& a, const FlatRegion& b) { return a.start < b.start; });
    return flat;
}

// Regions that merely touch do not overlap: (0, 1) and (1, 2) give false.
bool regionsOverlap(const std::vector<std::pair<double, double>>& a, const std::vector<std::pair<double, double>>& b)
{
    for (const auto& x : a)
        for (const auto& y : b)
            if (std::max(x.first, y.first) < std::min(x.second, y.second))
                return true;
    return false;
}

// windows must describe the same scores as activity. signalLength is in samples, while the
// returned bounds are in seconds.
std::vector<timestamp_t> segmentationToRegions(const WindowScores& activity, const SlidingWindow& windows,
                                               const ActivityTransform& transform, int32_t signalLength, bool tail,
                                               double warmUp)
{
    const WindowScores single = transform(activity);
    SlidingWindow aggregated;
    // Averages with Hamming weights; frames no window covers become 0 and so count as inactive.
    const FrameTimeline timeline = aggregateWindows(single, windows, frameWindow(), warmUp, warmUp, 0.0f,
                                                    std::numeric_limits<double>::epsilon(), true, false, aggregated);
    if (timeline.empty())
        return {};
    // Both thresholds are 0.5, so a score of exactly 0.5 keeps the current state. The zeros switch
    // off padding, gap filling and the minimum length.
    Binarize binarizer(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<ClassRegions> classes;
    // A padded last window extends the timeline past the signal, so frames that begin after the
    // signal's end are cut off first.
    if (tail) {
        SlidingWindow croppedWindow;
        const FrameTimeline cropped
            = cropFrames(timeline, aggregated, 0.0, double(signalLength) / 16000.0, croppedWindow);
        classes = binarizer.binarize(cropped, croppedWindow);
    } else {
        classes = binarizer.binarize(timeline, aggregated);
    }
    std::vector<timestamp_t> regions;
    for (const FlatRegion& region : flattenRegions(classes))
        regions.emplace_back(region.start, region.end);
    return regions;
}

// Returns bounds in seconds, whereas RecordingProcessor::processRecording reads its bounds as
// samples, so they need converting in between.
std::vector<timestamp_t> segmentSpeechWithModel(const std::vector<float>& signal, const SegmentModel& model)
{
    SlidingWindow windows;
    windows.sampleRate = 16000.0;
    bool tail = false;
    WindowScores scores = model.slide(signal, windows, tail, true);
    if (scores.empty() || scores.front().empty())
        return {};
    // More than three columns are read as speaker-set classes, seven for three speakers with at
    // most two at once. Three or fewer are used directly as speaker activity.
    if (scores.front().front().size() > 3)
        scores = Powerset(3, 2).toMultilabel(scores, false);
    // The length is capped at the largest int32_t so that the conversion cannot overflow.
    const int32_t length = int32_t(std::min<size_t>(signal.size(), size_t(std::numeric_limits<int32_t>::max())));
    return segmentationToRegions(scores, windows, singleSpeakerActivity, length, tail, 0.0);
}

// Loads the model on every call. For several recordings, build one SegmentModel and pass it to
// segmentSpeechWithModel.
std::vector<timestamp_t> segmentSpeech(const std::vector<float>& signal, const std::string& modelPath)
{
    const SegmentModel model(modelPath);
    return segmentSpeechWithModel(signal, model);
}

} // namespace loftdiarize
