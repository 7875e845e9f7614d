/*
 * Drives the voice activity detector with scripted probabilities, one per window of 512 samples,
 * and checks where speech regions open and close. Helpers expand short run lists into
 * probabilities and run a detector over a silent signal of a chosen length. The tables pin the
 * window at which a silence becomes long enough, and the last test repeats the check with the
 * Silero model on recorded dialogue. Region bounds are in samples.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize/pipeline/WavIO.h"

#include <gtest/gtest.h>

#include <limits>

using namespace loftdiarize;
using diarizationtest::ScriptedScorer;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

// The signal is all zeros because the scripted scorer supplies the probabilities; its length sets
// the number of windows and the end of a region still open at the end.
std::vector<timestamp_t> run(std::vector<float> probabilities, size_t samples, int minSilenceMs = 100,
                             int minSpeechMs = 250)
{
    VoiceActivityDetector vad(std::make_unique<ScriptedScorer>(std::move(probabilities)), 16000, 32, minSilenceMs,
                              minSpeechMs, 0.5f, kInf);
    return vad.process(std::vector<float>(samples, 0.0f));
}

// Expands pairs of value and repeat count, so {0.9, 10}, {0.1, 5} gives fifteen probabilities.
std::vector<float> windows(std::initializer_list<std::pair<float, int>> runs)
{
    std::vector<float> out;
    for (const auto& r : runs)
        out.insert(out.end(), size_t(r.second), r.first);
    return out;
}
} // namespace

TEST(VoiceActivity, StateMachineTable)
{
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        size_t samples;
        std::vector<timestamp_t> expected;
    };
    // The minimum silence is 1600 samples, counted from the end of the first silent window. After
    // four silent windows 3 * 512 = 1536 have passed, after five 4 * 512 = 2048, so the fifth
    // closes the region. The short burst reaches only 6 * 512 = 3072 samples, below the minimum
    // speech of 4000, so its long silence cannot close it. A probability of 0.4 is too low to open
    // a region but too high to count as silence.
    const std::vector<Case> cases = {
        {"shorter than a window", windows({{0.9f, 1}}), 511, {}},
        {"all speech", windows({{0.9f, 10}}), 5120 + 100, {{0, 5220}}},
        // Closes at the fifth silent window; the end is the end of the first silent window.
        {"closes at fifth silent window",
         windows({{0.9f, 10}, {0.1f, 5}, {0.9f, 10}}),
         25 * 512,
         {{0, 5632}, {15 * 512, 25 * 512}}},
        {"four silent windows do not close", windows({{0.9f, 10}, {0.1f, 4}, {0.9f, 10}}), 24 * 512, {{0, 24 * 512}}},
        {"silence at the end runs to the signal's length", windows({{0.9f, 10}, {0.1f, 4}}), 14 * 512, {{0, 14 * 512}}},
        // A burst shorter than the minimum speech stays open through its silence.
        {"short burst joins later speech",
         windows({{0.9f, 5}, {0.1f, 20}, {0.9f, 10}, {0.1f, 10}}),
         45 * 512,
         {{0, 35 * 512 + 512}}},
        {"exactly the threshold is speech", windows({{0.5f, 10}}), 10 * 512, {{0, 10 * 512}}},
        {"the band neither opens nor closes",
         windows({{0.4f, 5}, {0.9f, 10}, {0.4f, 10}, {0.9f, 2}}),
         27 * 512,
         {{5 * 512, 27 * 512}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.probabilities, c.samples), c.expected) << c.name;
}

TEST(VoiceActivity, BandDoesNotClearAPendingSilence)
{
    // silent, band, silent...: the silence started at the first silent window keeps counting.
    const auto regions = run(windows({{0.9f, 10}, {0.1f, 1}, {0.4f, 1}, {0.1f, 3}, {0.9f, 5}}), 20 * 512);
    // The silence counts from 11 * 512 and reaches 2048 samples at the fifth window after the
    // speech. Had the 0.4 window reset it, only 1024 samples would have passed and there would be
    // one region.
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], timestamp_t(0, 11 * 512));
}

TEST(VoiceActivity, MinimumSilenceOfOneSecond)
{
    // 16000 samples of silence = 31.25 windows: 32 windows after the first silent one close it.
    const auto open = run(windows({{0.9f, 20}, {0.1f, 32}, {0.9f, 5}}), 57 * 512, 1000, 300);
    // With 32 silent windows only 31 * 512 = 15872 samples follow the first one, short of 16000.
    // One more window gives 16384 and closes the region.
    EXPECT_EQ(open.size(), 1u);
    const auto closed = run(windows({{0.9f, 20}, {0.1f, 33}, {0.9f, 5}}), 58 * 512, 1000, 300);
    ASSERT_EQ(closed.size(), 2u);
    // The end goes back to the close of the first silent window, not to the window where the
    // silence became long enough.
    EXPECT_EQ(closed[0].end, 21 * 512);
}

TEST(VoiceActivity, ProcessTwiceGivesTheSameRegions)
{
    VoiceActivityDetector vad(std::make_unique<ScriptedScorer>(windows({{0.9f, 10}, {0.1f, 10}})), 16000, 32, 100, 250,
                              0.5f, kInf);
    const std::vector<float> samples(20 * 512, 0.0f);
    const auto first = vad.process(samples);
    // Equal results need each call to start afresh, with no open region or pending silence left
    // from the call before.
    EXPECT_EQ(vad.process(samples), first);
    // At 16 samples per millisecond, 32 ms, 100 ms and 250 ms become 512, 1600 and 4000 samples.
    EXPECT_EQ(vad.windowSamples(), 512);
    EXPECT_EQ(vad.minSilenceSamples(), 1600);
    EXPECT_EQ(vad.minSpeechSamples(), 4000);
}

TEST(VoiceActivity, SileroFindsThePausesOfTheDialogue)
{
    const auto samples = readWavFile(diarizationtest::dataPath("speech_dialogue.wav").c_str());
    ASSERT_GT(samples.size(), 10u * 16000u);
    // The pauses are runs of a second of dithered silence.
    std::vector<std::pair<size_t, size_t>> pauses;
    // Length of the current quiet stretch; inside this test the name hides the helper function
    // run.
    size_t run = 0;
    // Goes one step past the last sample so that a quiet stretch reaching the end is still
    // recorded. The bounds test comes first in the condition below, which keeps that step from
    // reading outside the vector.
    for (size_t i = 0; i <= samples.size(); ++i) {
        if (i < samples.size() && std::fabs(samples[i]) < 1e-3f) {
            ++run;
            continue;
        }
        // 15000 samples are about 0.94 s, which leaves some slack below a full second.
        if (run >= 15000)
            pauses.emplace_back(i - run, i);
        run = 0;
    }
    ASSERT_EQ(pauses.size(), 3u);
    VoiceActivityDetector vad(diarizationtest::sileroModel(), 16000, 32, 100, 250, 0.5f, kInf);
    const auto regions = vad.process(samples);
    // Three pauses separate four stretches of speech. More regions are allowed, since a stretch
    // may itself be split.
    ASSERT_GE(regions.size(), 4u);
    for (const auto& [from, to] : pauses) {
        // Tests only the middle of each pause, because a region may reach a little way into the
        // silence that closes it.
        const double middle = double(from + to) / 2.0;
        for (const auto& r : regions)
            EXPECT_FALSE(r.start <= middle && middle < r.end) << "a region covers the pause at " << middle / 16000.0;
    }
    for (const auto& r : regions) {
        EXPECT_LT(r.start, r.end);
        EXPECT_LE(r.end, double(samples.size()));
    }
}
