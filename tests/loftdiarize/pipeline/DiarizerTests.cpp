/*
 * Runs the whole Diarizer on synthetic voices and recorded fixtures, in both SEG and VAD modes.
 * Most checks compare the returned segments with the labels and embeddings kept from the last run,
 * which saveSpeaker also depends on. SeededRun is created before the diarizer wherever clustering
 * results matter, so that runs repeat.
 */
#include "DiarizationFixtures.h"

#include "loftdiarize/pipeline/Diarizer.h"
#include "loftdiarize/pipeline/WavIO.h"

#include "support/TestSupport.h"
#include "LibraryLog.h"

#include <gtest/gtest.h>

using namespace loftdiarize;
using namespace diarizationtest;

namespace {
// Returns an empty string when nothing is thrown, so comparing with an expected message also fails
// if the call succeeds.
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Checks that segments are non-empty, lie inside the audio and are sorted by start; overlaps are
// allowed. The end gets 1 ms of slack for float rounding. Labels must be numeric, since std::stoi
// throws on a speaker's name, so this suits only runs without matching profiles.
void expectWellFormed(const std::vector<SpeakerSegment>& segments, double seconds)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_GE(segments[i].start, 0.0f);
        EXPECT_LT(segments[i].start, segments[i].end);
        EXPECT_LE(segments[i].end, seconds + 1e-3);
        if (i > 0)
            EXPECT_LE(segments[i - 1].start, segments[i].start);
        EXPECT_GE(std::stoi(segments[i].label), 1);
    }
}
} // namespace

TEST(Diarizer, SpeechDetectionNeedsVadMode)
{
    DiarizerConfig seg = standInConfig("SEG");
    Diarizer segDiarizer(seg);
    EXPECT_FALSE(segDiarizer.hasVoiceActivityDetector());
    EXPECT_EQ(messageOf([&] { segDiarizer.detectSpeech({0.0f}); }),
              "VAD model not loaded, SEG specified in loftdiarize config");

    // The mode is case-sensitive and is not rejected at construction. With "vad" no detector is
    // loaded, so detectSpeech gives the same message as SEG mode, and diarizeSamples refuses the
    // value itself.
    DiarizerConfig lower = standInConfig("vad");
    Diarizer lowerDiarizer(lower);
    EXPECT_EQ(messageOf([&] { lowerDiarizer.detectSpeech({0.0f}); }),
              "VAD model not loaded, SEG specified in loftdiarize config");
    EXPECT_EQ(messageOf([&] { lowerDiarizer.diarizeSamples({0.0f}); }), "VAD_OR_SEG must be either VAD or SEG");

    // Speech detection alone needs just the VAD model: the embedding path stays unset and the
    // diarizer still constructs.
    DiarizerConfig vadOnly;
    vadOnly.VAD_MODEL_PATH = sileroModel();
    vadOnly.VAD_OR_SEG = "VAD";
    Diarizer silenceDetector(vadOnly);
    EXPECT_TRUE(silenceDetector.hasVoiceActivityDetector());
    EXPECT_FALSE(silenceDetector.hasEmbeddingModel());
    const auto samples = readWavFile(dataPath("speech_one_voice.wav").c_str());
    const auto regions = silenceDetector.detectSpeech(samples);
    ASSERT_FALSE(regions.empty());
    EXPECT_GT(regions.back().end, 16000.0); // sample positions, not seconds
    EXPECT_LE(regions.back().end, double(samples.size()));
    EXPECT_TRUE(silenceDetector.detectSpeech({}).empty());
    EXPECT_TRUE(silenceDetector.detectSpeech({0.3f}).empty());

    DiarizerConfig badType = standInConfig("SEG");
    badType.CLUSTERING_TYPE = "nmesc";
    EXPECT_EQ(messageOf([&] { Diarizer d(badType); }), "Invalid clustering type");
}

TEST(Diarizer, FewerThanSixWindowsSkipClustering)
{
    SeededRun seeded(1);
    Diarizer diarizer(standInConfig("SEG"));
    struct Case {
        float seconds;
        size_t windows;
        bool skipped;
    };
    // Half a second more speech takes the count from 5 windows to 6, the smallest count that is
    // clustered. Below it, a warning is logged and every segment gets label "1".
    for (const Case c : {Case{2.75f, 5, true}, Case{3.25f, 6, false}}) {
        const auto samples = concat({silence(1.0f), voice(150.0f, c.seconds), silence(1.0f)});
        loftdiarizetest::LibraryLog log;
        const auto segments = diarizer.diarizeSamples(samples);
        EXPECT_EQ(diarizer.lastEmbeddings().size(), c.windows) << c.seconds;
        // With 6 windows the message must be absent altogether, which levelOf reports as nullopt.
        EXPECT_EQ(log.levelOf("Skipping clustering"), c.skipped ? std::optional(LOFTDIARIZE_LOG_WARNING) : std::nullopt)
            << c.seconds;
        ASSERT_FALSE(segments.empty());
        if (c.skipped)
            for (const auto& s : segments)
                EXPECT_EQ(s.label, "1");
        for (int32_t label : diarizer.lastLabels())
            EXPECT_GE(label, 1);
    }
}

TEST(Diarizer, SilentAndTinyInputGiveNoSegments)
{
    Diarizer diarizer(standInConfig("SEG"));
    testing::internal::CaptureStdout();
    // No samples, a single sample and five seconds of silence must all end in an empty result
    // rather than an exception.
    for (const std::vector<float>& samples : {std::vector<float>{}, std::vector<float>{0.2f}, silence(5.0f)}) {
        EXPECT_TRUE(diarizer.diarizeSamples(samples).empty());
        EXPECT_TRUE(diarizer.lastLabels().empty());
    }
    testing::internal::GetCapturedStdout();
    // The last run left no clusters, so there is nothing to save under label 1.
    EXPECT_THROW(diarizer.saveSpeaker(1, "Nobody"), std::runtime_error);
}

TEST(Diarizer, OfflinePipelineStaysWithinTheAudio)
{
    const auto samples = readWavFile(dataPath("speech_dialogue.wav").c_str());
    // Samples to seconds at 16 kHz: 48000 samples would be 3 seconds. Segments are in seconds,
    // unlike the regions from detectSpeech.
    const double seconds = double(samples.size()) / 16000.0;
    for (const char* mode : {"SEG", "VAD"}) {
        SeededRun seeded(11);
        Diarizer diarizer(standInConfig(mode));
        testing::internal::CaptureStdout();
        const auto segments = diarizer.diarizeSamples(samples);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(segments.empty()) << mode;
        expectWellFormed(segments, seconds);
        // Labels and embeddings are parallel lists: entry i of one belongs to entry i of the
        // other.
        EXPECT_EQ(diarizer.lastLabels().size(), diarizer.lastEmbeddings().size());
    }
}

// The dialogue fixture holds two voices: a low one, then one about an octave higher.
TEST(Fixtures, TheDialogueTakesTurnsBetweenALowAndAHigherVoice)
{
    const auto samples = readWavFile(dataPath("speech_dialogue.wav").c_str());
    const auto turns = turnsOf(samples);
    ASSERT_EQ(turns.size(), 4u);
    std::vector<float> pitch;
    for (const auto& [from, to] : turns)
        pitch.push_back(medianPitch(samples, from, to));
    // Turns alternate, so indices 0 and 2 are the low voice and 1 and 3 the higher one.
    for (size_t i : {0u, 2u}) {
        EXPECT_GT(pitch[i], 70.0f) << i;
        EXPECT_LT(pitch[i], 140.0f) << i;
    }
    // Measured against the higher of the two low turns: with lows of 100 and 110 Hz, both other
    // turns must exceed 165 Hz. This guards the fixture itself, on which the two-speaker test
    // relies.
    for (size_t i : {1u, 3u})
        EXPECT_GT(pitch[i], 1.5f * std::max(pitch[0], pitch[2])) << i;
}

// The turns come from the samples, independently of the diarizer, and serve as the reference for
// which voice speaks when.
TEST(Diarizer, TheDialogueHasTwoSpeakers)
{
    const auto samples = readWavFile(dataPath("speech_dialogue.wav").c_str());
    const auto turns = turnsOf(samples);
    for (const char* mode : {"SEG", "VAD"}) {
        SCOPED_TRACE(mode);
        SeededRun seeded(11);
        Diarizer diarizer(standInConfig(mode));
        testing::internal::CaptureStdout();
        const auto segments = diarizer.diarizeSamples(samples);
        testing::internal::GetCapturedStdout();
        expectTwoVoicesApart(segments, turns);
    }
}

TEST(Diarizer, OneVoiceIsOneSpeaker)
{
    const auto samples = readWavFile(dataPath("speech_one_voice.wav").c_str());
    SeededRun seeded(11);
    Diarizer diarizer(standInConfig("SEG"));
    testing::internal::CaptureStdout();
    const auto segments = diarizer.diarizeSamples(samples);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(segments.empty());
    // Compares with the first segment's label instead of a fixed number, because only agreement
    // matters here.
    for (const auto& s : segments)
        EXPECT_EQ(s.label, segments.front().label) << s.start;
}

// Both runs use seed 4 and the same samples, so the worker count is the only difference. The
// segments are compared exactly, so any dependence on the order in which workers finish would show
// up. Each SeededRun sits in its own scope, so the first has ended before the second begins.
TEST(Diarizer, SameResultWithOneAndEightWorkers)
{
    const auto samples = concat({voice(130.0f, 4.0f), silence(1.0f), voice(420.0f, 4.0f, 0.3f, 2), silence(1.0f),
                                 voice(130.0f, 4.0f, 0.3f, 3)});
    std::vector<SpeakerSegment> one, eight;
    testing::internal::CaptureStdout();
    {
        SeededRun seeded(4, 1);
        one = Diarizer(standInConfig("SEG")).diarizeSamples(samples);
    }
    {
        SeededRun seeded(4, 8);
        eight = Diarizer(standInConfig("SEG")).diarizeSamples(samples);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, eight);
}

TEST(Diarizer, SavedSpeakerIsRecognisedNextTime)
{
    SeededRun seeded(2);
    testsupport::TempFolder folder;
    DiarizerConfig config = standInConfig("SEG");
    // A fresh temporary folder holds no profiles, so the first run yields numeric labels that
    // std::stoi can read.
    config.SPEAKER_PROFILES_DIR = folder.path().toStdString();
    Diarizer diarizer(config);
    const auto samples
        = concat({silence(0.5f), voice(120.0f, 6.0f), silence(0.5f), voice(900.0f, 6.0f, 0.3f, 2), silence(0.5f)});
    testing::internal::CaptureStdout();
    const auto first = diarizer.diarizeSamples(samples);
    ASSERT_FALSE(first.empty());
    const std::string firstLabel = first.front().label;
    diarizer.saveSpeaker(std::stoi(firstLabel), "Ann Lee");
    // The same diarizer picks up the new profile without being rebuilt.
    const auto second = diarizer.diarizeSamples(samples);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(second.empty());
    // The label is the cleaned name, with the space turned into an underscore, not the text given
    // to saveSpeaker.
    EXPECT_EQ(second.front().label, "Ann_Lee");
    // The profile describes cluster 1 of the run, whatever name it was given.
    EXPECT_NO_THROW(diarizer.saveSpeaker(1, "Ann again"));
}
