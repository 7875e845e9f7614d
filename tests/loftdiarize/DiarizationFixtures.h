/*
 * Shared helpers for the diarization tests: model paths and a small configuration, generated
 * audio, a scripted speech scorer, a self-removing folder, and measurements on real or generated
 * recordings. All audio is mono at 16 kHz, so seconds and sample indexes convert by that factor
 * everywhere. For a dialogue, turnsOf finds the turns in the samples, and expectTwoVoicesApart
 * asks mainLabel for the dominant speaker of each turn and compares those labels, so tests need
 * not fix label names or exact segment borders.
 */
#pragma once

#include "loftdiarize/Execution.h"
#include "SeededRun.h"
#include "loftdiarize/pipeline/DiarizerConfig.h"
#include "loftdiarize/pipeline/Segments.h"
#include "loftdiarize/pipeline/VoiceActivityDetector.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace diarizationtest {

// The folder is a macro set by the build, so the tests find their data from whatever directory
// they run in.
inline std::string dataPath(const std::string& name)
{
    return std::string(SAYLOFT_TEST_DATA_DIR) + "/" + name;
}
inline std::string sileroModel()
{
    return SAYLOFT_SILERO_MODEL;
}
inline std::string segmentationModel()
{
    return dataPath("seg_standin.onnx");
}
inline std::string embeddingModel()
{
    return dataPath("emb_standin.onnx");
}

// Hands out scripted speech probabilities, one per window.
class ScriptedScorer : public loftdiarize::SpeechScorer {
public:
    explicit ScriptedScorer(std::vector<float> probabilities)
        : probabilities_(std::move(probabilities))
    {
    }
    // The audio is ignored; each call takes the next scripted value. Past the end it returns 0, so
    // a script that is too short goes on as non-speech.
    float score(const std::vector<float>&) override
    {
        return next_ < probabilities_.size() ? probabilities_[next_++] : 0.0f;
    }
    // Rewinds the script to its start, so a detector that resets its scorer hears the same values
    // again.
    void reset() override { next_ = 0; }

private:
    std::vector<float> probabilities_;
    size_t next_ = 0;
};

// Repeats `value` `count` times after `list`.
inline std::vector<float> operator+(std::vector<float> list, std::pair<float, int> run)
{
    // For example {0.1f} + std::pair(0.9f, 3) gives 0.1, 0.9, 0.9, 0.9. The list is a copy, which
    // allows several runs to be chained.
    list.insert(list.end(), size_t(run.second), run.first);
    return list;
}

// A synthetic voice: a harmonic tone with a little noise, at 16 kHz.
inline std::vector<float> voice(float pitch, float seconds, float amplitude = 0.3f, uint32_t seed = 1)
{
    // A fixed seed gives the same noise on each run; another seed varies the noise while the tone
    // stays the same.
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const size_t n = size_t(seconds * 16000.0f);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / 16000.0f;
        float v = 0.0f;
        // The harmonics weigh 1, 1/2, 1/3 and 1/4, about 2.08 together. Halved and scaled by the
        // default 0.3, the tone stays below 0.32 before noise, well inside the range of -1 to 1.
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0f * float(M_PI) * pitch * float(h) * t) / float(h);
        out[i] = amplitude * 0.5f * v + noise(rng);
    }
    return out;
}

inline std::vector<float> silence(float seconds)
{
    return std::vector<float>(size_t(seconds * 16000.0f), 0.0f);
}

inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The mode is passed on unchecked, and settings not named here keep the defaults of
// DiarizerConfig.
inline loftdiarize::DiarizerConfig standInConfig(const std::string& mode)
{
    loftdiarize::DiarizerConfig c;
    c.VAD_MODEL_PATH = sileroModel();
    c.SEGMENTATION_MODEL_PATH = segmentationModel();
    c.EMBEDDING_MODEL_PATH = embeddingModel();
    c.VAD_OR_SEG = mode;
    c.EMBEDDING_BATCH_SIZE = 8;
    c.EMBEDDING_WINDOW_LENGTH = 1.0f;
    c.EMBEDDING_OVERLAP_PERIOD = 0.5f;
    c.VAD_MIN_SILENCE_DURATION_MS = 1000;
    return c;
}

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "loftdiarize-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place with a unique ending, so it needs a writable
        // buffer, and the name is valid only after the call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        // With an error code the removal reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path() const { return path_.string(); }
    std::string filePath(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

using loftdiarizetest::SeededRun;

// The turns of a recording in seconds: stretches of sound between silences of at least
// minPause seconds (the speech fixtures put one second of digital silence between turns).
inline std::vector<std::pair<float, float>> turnsOf(const std::vector<float>& samples, float minPause = 0.7f)
{
    std::vector<std::pair<float, float>> turns;
    const size_t pause = size_t(minPause * 16000.0f);
    size_t start = 0, quietFrom = 0;
    bool inTurn = false;
    // Runs one step past the last sample, where the end counts as quiet and closes a turn still
    // open. The size is tested first, so that step reads no sample.
    for (size_t i = 0; i <= samples.size(); ++i) {
        const bool quiet = i == samples.size() || std::fabs(samples[i]) < 1e-4f;
        if (!quiet) {
            if (!inTurn)
                start = i;
            inTurn = true;
            // Points just past the latest loud sample. Brief quiet spots, such as zero crossings,
            // therefore do not end a turn until they last the full pause.
            quietFrom = i + 1;
        } else if (inTurn && (i - quietFrom >= pause || i == samples.size())) {
            // The turn ends where the sound did, not where the pause was recognised. One second of
            // sound is closed at sample 16000 + 11200 with the default pause but is recorded as
            // ending at 1.0.
            turns.emplace_back(float(start) / 16000.0f, float(quietFrom) / 16000.0f);
            inTurn = false;
        }
    }
    return turns;
}

// The median pitch in Hz of the voiced 64 ms frames of [from, to) seconds, by autocorrelation
// between 60 and 400 Hz; 0 when no frame is voiced.
inline float medianPitch(const std::vector<float>& samples, float from, float to)
{
    // The lags run from 40 to 266 samples, which is 400 Hz down to about 60 Hz.
    const size_t frame = 1024, minLag = 16000 / 400, maxLag = 16000 / 60;
    std::vector<float> pitches;
    for (size_t at = size_t(from * 16000.0f); at + frame <= std::min(samples.size(), size_t(to * 16000.0f));
         at += 320) {
        double energy = 0.0;
        for (size_t i = 0; i < frame; ++i)
            energy += double(samples[at + i]) * samples[at + i];
        // Skips frames with a mean square below 1e-4, an RMS level of 0.01, as too faint to judge.
        if (energy / double(frame) < 1e-4)
            continue;
        size_t best = 0;
        double bestValue = 0.0;
        for (size_t lag = minLag; lag <= maxLag; ++lag) {
            double sum = 0.0;
            for (size_t i = 0; i + lag < frame; ++i)
                sum += double(samples[at + i]) * samples[at + i + lag];
            if (sum > bestValue) {
                bestValue = sum;
                best = lag;
            }
        }
        // The best match must reach 30% of the frame's energy to count as voiced. A lag of 80
        // samples then means 200 Hz.
        if (best > 0 && bestValue > 0.3 * energy)
            pitches.push_back(16000.0f / float(best));
    }
    if (pitches.empty())
        return 0.0f;
    // Only the middle element has to be in place, so a full sort is not needed. With an even count
    // this takes the upper of the two middle values.
    std::nth_element(pitches.begin(), pitches.begin() + std::ptrdiff_t(pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
}

// The label that covers most of [from, to); empty when no segment overlaps it.
inline std::string mainLabel(const std::vector<loftdiarize::SpeakerSegment>& segments, float from, float to)
{
    std::map<std::string, float> cover;
    // A speaker's separate segments add up. Segments that merely touch the range are left out.
    for (const auto& s : segments)
        if (s.start < to && s.end > from)
            cover[s.label] += std::min(s.end, to) - std::max(s.start, from);
    std::string best;
    float most = 0.0f;
    // The map goes through labels in sorted order and only a longer cover wins, so a tie falls to
    // the label that sorts first.
    for (const auto& [label, seconds] : cover)
        if (seconds > most) {
            best = label;
            most = seconds;
        }
    return best;
}

// The dialogue fixture: voice A, voice B, A, B. Each turn is labelled mostly as its voice, and
// the two voices differently.
inline void expectTwoVoicesApart(const std::vector<loftdiarize::SpeakerSegment>& segments,
                                 const std::vector<std::pair<float, float>>& turns)
{
    // Guards the indexes used below, and leaves only this helper when it fails; the calling test
    // continues.
    ASSERT_EQ(turns.size(), 4u);
    std::vector<std::string> labels;
    for (const auto& [from, to] : turns)
        labels.push_back(mainLabel(segments, from, to));
    // Two empty labels would compare equal, so missing speech is reported on its own before the
    // comparisons.
    for (const auto& label : labels)
        EXPECT_FALSE(label.empty());
    EXPECT_EQ(labels[0], labels[2]);
    EXPECT_EQ(labels[1], labels[3]);
    EXPECT_NE(labels[0], labels[1]);
}

} // namespace diarizationtest
