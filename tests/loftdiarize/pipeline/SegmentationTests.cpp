/*
 * Feeds hand-made speaker scores through the segmentation steps and checks the regions that come
 * out in seconds. Scores arrive as windows of 589 frames; overlapping windows are merged into one
 * timeline, and thresholds turn that timeline into regions. A scripted model replaces the real one
 * where only the cutting into windows matters, and the last test runs the whole path on synthetic
 * audio. The expected times rest on a frame step of 10/586 s, with each region edge at the middle
 * of a frame.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize/pipeline/Diarizer.h"
#include "loftdiarize/pipeline/Segmentation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace loftdiarize;

namespace {
// Scores class `winner` in every frame of every window; counts the windows it saw.
class ScriptedSegmentModel : public SegmentModel {
public:
    explicit ScriptedSegmentModel(int winner = 1)
        : winner_(winner)
    {
    }
    WindowScores infer(const std::vector<std::vector<float>>& batch) const override
    {
        // infer is const, so the counter has to be mutable to be raised here.
        windows_ += int(batch.size());
        WindowScores out;
        for (const auto& w : batch) {
            std::vector<std::vector<float>> frames(589, std::vector<float>(7, -5.0f));
            for (auto& f : frames)
                f[size_t(winner_)] = 5.0f;
            // Overwrites the score of class 0 in the first frame with the window's first sample,
            // so a test can tell from the output which stretch of signal a window was cut from.
            frames[0][0] = w.front(); // marks the window
            out.push_back(frames);
        }
        return out;
    }
    mutable std::atomic<int> windows_{0};

private:
    int winner_;
};

// Activity for three speakers with the third one on throughout. It already holds one value per
// speaker, so it can go straight to singleSpeakerActivity without a powerset step.
WindowScores oneSpeakerEverywhere(size_t windows, size_t frames = 589)
{
    return WindowScores(windows, std::vector<std::vector<float>>(frames, std::vector<float>{0.0f, 0.0f, 1.0f}));
}
} // namespace

TEST(Segmentation, TwelveSecondsOfOneSpeakerIsOneRegion)
{
    // Three 10 s windows one second apart start at 0, 1 and 2 s, so the last ends at 12 s, which
    // is 192000 samples at 16 kHz.
    SlidingWindow windows{0.0, 1.0, 10.0, 192000, 16000.0};
    SlidingWindow timelineWindow;
    const auto single = singleSpeakerActivity(oneSpeakerEverywhere(3));
    const auto timeline
        = aggregateWindows(single, windows, frameWindow(), 0, 0, 0.0f, 2.2e-16, true, false, timelineWindow);
    EXPECT_EQ(timeline.size(), 704u);
    const auto regions
        = segmentationToRegions(oneSpeakerEverywhere(3), windows, singleSpeakerActivity, 192000, true, 0.0);
    ASSERT_EQ(regions.size(), 1u);
    // Half a step, 5/586 = 0.0085 s, is the middle of frame 0. The end is the middle of the last
    // of the 704 frames: 703.5 * 10/586 = 12.005 s, slightly past the signal.
    EXPECT_NEAR(regions[0].start, 0.0085, 1e-3);
    EXPECT_NEAR(regions[0].end, 12.005, 1e-3);
}

TEST(Segmentation, OverlapIsAGapAndTailFramesAreCropped)
{
    WindowScores activity = oneSpeakerEverywhere(1);
    for (size_t f = 200; f < 300; ++f)
        activity[0][f] = {1.0f, 0.0f, 1.0f}; // two speakers at once
    SlidingWindow windows{0.0, 1.0, 10.0, 160000, 16000.0};
    const auto regions = segmentationToRegions(activity, windows, singleSpeakerActivity, 160000, true, 0.0);
    ASSERT_EQ(regions.size(), 2u);
    // The first region closes at the middle of frame 200, the first frame with two speakers: 200.5
    // * 10/586 = 3.42 s.
    EXPECT_NEAR(regions[0].end, 200 * 10.0 / 586.0 + 5.0 / 586.0, 1e-3);

    // A 4-second signal in one padded window: nothing starts past its end.
    const auto cropped
        = segmentationToRegions(oneSpeakerEverywhere(1), windows, singleSpeakerActivity, 64000, true, 0.0);
    ASSERT_EQ(cropped.size(), 1u);
    // The slack of 0.02 s is a little more than one frame step (0.017 s), because a frame that
    // starts before 4 s may have its middle after it.
    EXPECT_LE(cropped[0].end, 4.0 + 0.02);
}

TEST(Segmentation, BinarizeThresholdsAreStrict)
{
    Binarize binarize(0.5f, 0.5f, 0, 0, 0, 0);
    const SlidingWindow frames = frameWindow();
    // Frame 1 opens the region at 0.6. The 0.5 frames after it do not close it, 0.4 in frame 4
    // does, and 0.5 in frame 5 does not reopen it. The edges are therefore 1.5 and 4.5 steps.
    const FrameTimeline timeline{{0.0f}, {0.6f}, {0.5f}, {0.5f}, {0.4f}, {0.5f}, {0.0f}};
    const auto classes = binarize.binarize(timeline, frames);
    ASSERT_EQ(classes.size(), 1u);
    ASSERT_EQ(classes[0].regions.size(), 1u);
    const double step = 10.0 / 586.0;
    EXPECT_NEAR(classes[0].regions[0].first, 1.5 * step, 1e-6);
    EXPECT_NEAR(classes[0].regions[0].second, 4.5 * step, 1e-6);
}

TEST(Segmentation, SlideCutsWindowsAndKeepsTheirOrder)
{
    struct Case {
        size_t samples;
        int windows;
        bool tail;
    };
    // A single sample gives no window, while two samples already give a padded one. Twenty seconds
    // hold window starts at 0 to 10 s, hence 11 windows.
    for (const Case c :
         {Case{0, 0, false}, Case{1, 0, false}, Case{2, 1, true}, Case{160000, 1, true}, Case{320000, 11, true}}) {
        ScriptedSegmentModel model;
        std::vector<float> signal(c.samples);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = float(i / 16000); // the second each sample lies in
        SlidingWindow window;
        bool tail = false;
        const auto scores = model.slide(signal, window, tail, true);
        EXPECT_EQ(int(scores.size()), c.windows) << c.samples;
        EXPECT_EQ(tail, c.tail) << c.samples;
        // Window k starts at sample k * 16000, whose value is k. The mark therefore proves both
        // the order of the windows and their one-second step.
        for (size_t k = 0; k < scores.size(); ++k)
            EXPECT_EQ(scores[k][0][0], float(k)) << "window " << k << " of " << c.samples;
    }
    ScriptedSegmentModel model;
    EXPECT_TRUE(segmentSpeechWithModel({}, model).empty());
    EXPECT_TRUE(segmentSpeechWithModel({0.5f}, model).empty());
}

TEST(Segmentation, PowersetClassesAndHardActivity)
{
    // Three speakers with at most two at once make seven classes: one for nobody, three single
    // speakers and three pairs.
    const Powerset powerset(3, 2);
    const std::vector<std::vector<float>> expected
        = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    EXPECT_EQ(powerset.mapping(), expected);
    // Class 5 wins the first frame and maps to {1, 0, 1}. In the second frame classes 0 and 1 tie.
    WindowScores scores{{{0, 0, 0, 0, 0, 3, 0}, {1, 1, 0, 0, 0, 0, 0}}};
    const auto activity = powerset.toMultilabel(scores, false);
    EXPECT_EQ(activity[0][0], (std::vector<float>{1, 0, 1}));
    EXPECT_EQ(activity[0][1], (std::vector<float>{0, 0, 0})); // a tie picks the lower class
    EXPECT_EQ(binomial(3, 2), 3);
}

TEST(Segmentation, StandInModelFindsTheVoicedStretch)
{
    const auto signal = diarizationtest::concat(
        {diarizationtest::silence(2.0f), diarizationtest::voice(200.0f, 3.0f), diarizationtest::silence(3.0f)});
    const auto regions = segmentSpeech(signal, diarizationtest::segmentationModel());
    ASSERT_EQ(regions.size(), 1u);
    // The tolerance of 0.05 s is just under three frame steps.
    EXPECT_NEAR(regions[0].start, 2.0, 0.05);
    EXPECT_NEAR(regions[0].end, 5.0, 0.05);
    // Seconds to samples truncate toward zero.
    const auto samples = secondsToSamples({{1.23456, 2.5}}, 16000);
    // 1.23456 * 16000 = 19752.96, which rounding would have made 19753.
    EXPECT_EQ(samples[0], timestamp_t(19752, 40000));
}
