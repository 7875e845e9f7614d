#include "DiarizationFixtures.h"

#include "loftdiarize/loftdiarize.h"
#include "loftdiarize/pipeline/DiarizerStream.h"
#include "loftdiarize/pipeline/RecordingProcessor.h"
#include "loftdiarize/pipeline/Segmentation.h"
#include "loftdiarize/pipeline/WavIO.h"

#include <gtest/gtest.h>

using namespace loftdiarize;
using namespace diarizationtest;
using Segs = std::vector<SpeakerSegment>;

namespace {
class NoSegmentModel : public SegmentModel {
public:
    WindowScores infer(const std::vector<std::vector<float>>& batch) const override
    {
        return WindowScores(batch.size(), std::vector<std::vector<float>>(589, {1.0f, 0, 0, 0, 0, 0, 0}));
    }
};
class NoEmbeddingModel : public EmbeddingModel {
public:
    std::vector<std::vector<float>> embed(const std::vector<FeatureMatrix>& batch) const override
    {
        return std::vector<std::vector<float>>(batch.size(), std::vector<float>{1.0f});
    }
};

// One speaker everywhere, and embeddings that tell their windows apart a little.
class OneSpeakerModel : public SegmentModel {
public:
    WindowScores infer(const std::vector<std::vector<float>>& batch) const override
    {
        return WindowScores(batch.size(), std::vector<std::vector<float>>(589, {0, 1.0f, 0, 0, 0, 0, 0}));
    }
};
class SteadyEmbeddingModel : public EmbeddingModel {
public:
    std::vector<std::vector<float>> embed(const std::vector<FeatureMatrix>& batch) const override
    {
        std::vector<std::vector<float>> out;
        for (size_t i = 0; i < batch.size(); ++i)
            out.push_back({1.0f, 0.01f * float(i % 3), 0.5f});
        return out;
    }
};

DiarizerStream scriptedStream()
{
    return DiarizerStream(DiarizerConfig{}, 8, 5.0f, 0.5f, std::make_unique<NoSegmentModel>(),
                          std::make_unique<NoEmbeddingModel>());
}

DiarizerStream standInStream()
{
    DiarizerConfig config = standInConfig("SEG");
    return DiarizerStream(config, 8, 5.0f, 0.5f);
}

// 60 s: two voices taking turns of 6 s, separated by short pauses.
std::vector<float> dialogue()
{
    std::vector<float> out;
    for (int turn = 0; turn < 10; ++turn) {
        const auto part
            = turn % 2 == 0 ? voice(130.0f, 5.6f, 0.3f, uint32_t(turn)) : voice(600.0f, 5.6f, 0.3f, uint32_t(turn));
        out.insert(out.end(), part.begin(), part.end());
        const auto gap = silence(0.4f);
        out.insert(out.end(), gap.begin(), gap.end());
    }
    return out;
}

// The stand-in models' embeddings of the windows of `samples` that lie within one turn, with
// that turn's voice (0 for turns 0 and 2, 1 for turns 1 and 3) and their times in the recording.
struct VoiceWindow {
    int voice;
    float start, end;
    std::vector<float> embedding;
};
std::vector<VoiceWindow> voiceWindows(const std::vector<float>& samples, float offset,
                                      const std::vector<std::pair<float, float>>& turns)
{
    const SegmentModel segments(segmentationModel());
    const EmbeddingModel model(embeddingModel());
    RecordingProcessor processor(model, 8, 16000, 1.0f, 0.5f, 0.255f);
    std::vector<timestamp_t> regions;
    for (const timestamp_t& r : segmentSpeechWithModel(samples, segments))
        regions.emplace_back(std::trunc(r.start * 16000.0), std::trunc(r.end * 16000.0));
    const RecordingEmbeddings embedded = processor.processRecording(samples, regions);
    std::vector<VoiceWindow> out;
    for (size_t i = 0; i < embedded.windows.size(); ++i) {
        const float start = offset + float(embedded.windows[i].start) / 16000.0f;
        const float end = offset + float(embedded.windows[i].end) / 16000.0f;
        for (size_t t = 0; t < turns.size(); ++t)
            if (start >= turns[t].first - 0.05f && end <= turns[t].second + 0.05f)
                out.push_back({int(t % 2), start, end, embedded.embeddings[i]});
    }
    return out;
}

float cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return float(ab / std::sqrt(aa * bb + 1e-30));
}

std::string labelAt(const Segs& segments, float t)
{
    for (const auto& s : segments)
        if (s.start <= t && t < s.end)
            return s.label;
    return {};
}
} // namespace

TEST(Stream, DominantLabelResolvesOverlaps)
{
    DiarizerStream stream = scriptedStream();
    EXPECT_EQ(stream.resolveOverlaps({{1.0f, 2.5f, "0"}, {2.0f, 4.0f, "1"}}),
              (Segs{{1.0f, 2.0f, "0"}, {2.0f, 4.0f, "1"}}));
    // Equal totals keep the contested stretch with the first label; what only the second claims stays its own.
    EXPECT_EQ(stream.resolveOverlaps({{1.0f, 3.0f, "0"}, {2.0f, 4.0f, "1"}}),
              (Segs{{1.0f, 3.0f, "0"}, {3.0f, 4.0f, "1"}}));
    // A long earlier segment does not swallow the next speaker's turn that overlaps its end.
    EXPECT_EQ(stream.resolveOverlaps({{0.0f, 8.0f, "0"}, {7.5f, 12.0f, "1"}}),
              (Segs{{0.0f, 8.0f, "0"}, {8.0f, 12.0f, "1"}}));
    EXPECT_EQ(stream.resolveOverlaps({{0.0f, 8.0f, "0"}, {2.0f, 9.0f, "0"}}), (Segs{{0.0f, 9.0f, "0"}}));
    EXPECT_EQ(stream.resolveOverlaps({{1.0f, 1.0f, "0"}, {2.0f, 3.0f, ""}, {3.0f, 2.0f, "1"}}), Segs{});
    EXPECT_EQ(DiarizerStream::dominantLabel({}, 0.0f, 1.0f), "Unknown");
}

TEST(Stream, ChunksStepsAndHistoryTimes)
{
    DiarizerStream stream = scriptedStream();
    EXPECT_TRUE(stream.push(std::vector<float>(79999, 0.0f)).empty());
    EXPECT_EQ(stream.chunksProcessed(), 0u);

    DiarizerStream ten = scriptedStream();
    ten.push(std::vector<float>(160000, 0.0f));
    EXPECT_EQ(ten.chunksProcessed(), 11u);
    EXPECT_EQ(ten.bufferedSamples(), 72000u); // 4.5 s left
    EXPECT_FLOAT_EQ(ten.streamTime(), 5.5f);
    EXPECT_TRUE(ten.history().empty()) << "no speech, no windows";

    // With speech everywhere, the windows gathered during one push join the history only at
    // the steps that end at 0.5 s, 5.5 s, 11 s, ...; what a push gathered after the last such
    // step is dropped when it returns.
    const auto speechStream = [] {
        return DiarizerStream(DiarizerConfig{}, 8, 5.0f, 0.5f, std::make_unique<OneSpeakerModel>(),
                              std::make_unique<SteadyEmbeddingModel>());
    };
    testing::internal::CaptureStdout(); // the missing profiles folder is mentioned on every step
    testing::internal::CaptureStderr();
    DiarizerStream whole = speechStream();
    whole.push(std::vector<float>(160000, 0.0f)); // 11 chunks: stream time 5.5 s
    DiarizerStream pieces = speechStream();
    pieces.push(std::vector<float>(80000, 0.0f)); // chunk 1: 0.5 s
    const size_t perChunk = pieces.history().size();
    pieces.push(std::vector<float>(72000, 0.0f)); // chunks 2 to 10: up to 5.0 s, dropped
    const size_t afterNine = pieces.history().size();
    pieces.push(std::vector<float>(8000, 0.0f)); // chunk 11: 5.5 s
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Error processing buffer"), std::string::npos) << errors;

    ASSERT_GT(perChunk, 0u);
    EXPECT_EQ(afterNine, perChunk) << "nothing joins between the capture steps";
    EXPECT_EQ(pieces.history().size(), 2 * perChunk);
    EXPECT_EQ(pieces.chunksProcessed(), 11u);
    ASSERT_EQ(whole.history().size(), 11 * perChunk);
    // Each entry's times are its window's within its own chunk plus that chunk's start.
    for (size_t chunk = 0; chunk < 11; ++chunk) {
        const float chunkStart = 0.5f * float(chunk);
        for (size_t w = 0; w < perChunk; ++w) {
            const auto& entry = whole.history()[chunk * perChunk + w];
            EXPECT_NEAR(entry.start - chunkStart, whole.history()[w].start, 1e-3f) << chunk << "/" << w;
            EXPECT_NEAR(entry.end - chunkStart, whole.history()[w].end, 1e-3f) << chunk << "/" << w;
        }
    }
    EXPECT_NEAR(pieces.history()[perChunk].start, whole.history()[10 * perChunk].start, 1e-3f);
}

TEST(Stream, SixtySecondStreamKeepsItsLabels)
{
    SeededRun seeded(21);
    DiarizerStream stream = standInStream();
    const auto audio = dialogue();
    std::vector<Segs> timelines;
    std::vector<size_t> historySizes;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (size_t at = 0; at < audio.size(); at += 160000) {
        const std::vector<float> piece(audio.begin() + std::ptrdiff_t(at),
                                       audio.begin() + std::ptrdiff_t(std::min(audio.size(), at + 160000)));
        timelines.push_back(stream.push(piece));
        historySizes.push_back(stream.history().size());
    }
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Error processing buffer"), std::string::npos) << errors;
    ASSERT_EQ(timelines.size(), 6u);
    // History is captured at 0.5 and 5.5 s in the first push, at 11.0 s in the second.
    EXPECT_GT(historySizes[0], 0u);
    EXPECT_GT(historySizes[1], historySizes[0]);
    for (const auto& entry : stream.history()) {
        EXPECT_LT(entry.start, entry.end);
        EXPECT_LE(entry.end, 60.0f);
    }
    // Every time line holds the previous one's stretch, with the same speakers where both have settled.
    for (size_t k = 1; k < timelines.size(); ++k) {
        ASSERT_FALSE(timelines[k].empty());
        EXPECT_GE(timelines[k].back().end, timelines[k - 1].back().end - 1e-3f);
        const float settled = timelines[k - 1].back().end - 5.0f;
        for (float t = 0.25f; t < settled; t += 0.5f) {
            const std::string before = labelAt(timelines[k - 1], t);
            if (!before.empty())
                EXPECT_EQ(labelAt(timelines[k], t), before) << "push " << k << " at " << t << " s";
        }
    }
    EXPECT_LE(timelines.back().back().end, 60.0f);
    // The live labels follow the 6 s turns of the two voices.
    const Segs& live = timelines.back();
    for (int turn = 0; turn < 9; ++turn) {
        const float from = float(turn) * 6.0f, to = from + 5.6f;
        EXPECT_EQ(mainLabel(live, from, to), mainLabel(live, turn % 2 == 0 ? 0.0f : 6.0f, turn % 2 == 0 ? 5.6f : 11.6f))
            << "turn " << turn;
    }
    EXPECT_NE(mainLabel(live, 0.0f, 5.6f), mainLabel(live, 6.0f, 11.6f));

    testing::internal::CaptureStdout();
    const Segs flushed = stream.flush();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(flushed.empty());
    EXPECT_EQ(stream.finalLabels().size(), stream.history().size());
}

TEST(Stream, TheDialogueEndsWithTwoSpeakers)
{
    SeededRun seeded(21);
    DiarizerStream stream = standInStream();
    const auto audio = readWavFile(dataPath("speech_dialogue.wav").c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (size_t at = 0; at < audio.size(); at += 160000)
        stream.push(std::vector<float>(audio.begin() + std::ptrdiff_t(at),
                                       audio.begin() + std::ptrdiff_t(std::min(audio.size(), at + 160000))));
    const Segs flushed = stream.flush();
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Error processing buffer"), std::string::npos) << errors;
    expectTwoVoicesApart(flushed, turnsOf(audio));
}

TEST(Stream, InterfaceFunctions)
{
    loftdiarize_stream_destroy(nullptr);
    EXPECT_EQ(loftdiarize_stream_create(nullptr, 8, 5.0f, 0.5f), nullptr);
    EXPECT_FALSE(std::string(loftdiarize_last_error()).empty());
    int32_t count = 0;
    EXPECT_EQ(loftdiarize_stream_push(nullptr, nullptr, nullptr, 0, &count), nullptr);
    EXPECT_EQ(loftdiarize_stream_save_speaker(nullptr, 0, "x"), 0);
}

// The stream embeds each five-second chunk on its own, with the features normalised over the
// chunk's speech. A chunk where one voice speaks alone must still give that voice's embeddings:
// every window of every chunk lies nearer to its own voice's mean over the whole recording.
TEST(Stream, AVoiceAloneInAChunkKeepsItsEmbedding)
{
    const auto audio = readWavFile(dataPath("speech_dialogue.wav").c_str());
    const auto turns = turnsOf(audio);
    ASSERT_EQ(turns.size(), 4u);
    std::vector<std::vector<float>> means(2);
    for (const VoiceWindow& w : voiceWindows(audio, 0.0f, turns)) {
        means[size_t(w.voice)].resize(w.embedding.size(), 0.0f);
        for (size_t i = 0; i < w.embedding.size(); ++i)
            means[size_t(w.voice)][i] += w.embedding[i];
    }
    ASSERT_FALSE(means[0].empty());
    ASSERT_FALSE(means[1].empty());
    int checked = 0, alone = 0;
    for (size_t at = 0; at + 80000 <= audio.size(); at += 8000) {
        const float offset = float(at) / 16000.0f;
        const auto windows = voiceWindows(
            std::vector<float>(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + 80000)), offset,
            turns);
        const bool oneVoice = !windows.empty() && std::all_of(windows.begin(), windows.end(), [&](const auto& w) {
            return w.voice == windows.front().voice;
        });
        alone += oneVoice ? 1 : 0;
        for (const VoiceWindow& w : windows) {
            ++checked;
            const float own = cosine(w.embedding, means[size_t(w.voice)]);
            const float other = cosine(w.embedding, means[size_t(1 - w.voice)]);
            EXPECT_GT(own, other) << "chunk from " << offset << " s, window " << w.start << "-" << w.end
                                  << " s of voice " << w.voice << (oneVoice ? " (alone in its chunk)" : "");
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GE(alone, 3); // chunks where one voice speaks alone are among them
}

TEST(Stream, TheDialogueLiveLabelsTellTheVoicesApart)
{
    SeededRun seeded(21);
    DiarizerStream stream = standInStream();
    const auto audio = readWavFile(dataPath("speech_dialogue.wav").c_str());
    const auto turns = turnsOf(audio);
    ASSERT_EQ(turns.size(), 4u);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Segs live;
    for (size_t at = 0; at < audio.size(); at += 160000)
        live = stream.push(std::vector<float>(audio.begin() + std::ptrdiff_t(at),
                                              audio.begin() + std::ptrdiff_t(std::min(audio.size(), at + 160000))));
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("Error processing buffer"), std::string::npos) << errors;
    std::string timeline;
    for (const auto& s : live)
        timeline += s.label + " " + std::to_string(s.start) + "-" + std::to_string(s.end) + "\n";
    for (const auto& [from, to] : turns)
        timeline += "turn " + std::to_string(from) + "-" + std::to_string(to) + "\n";
    // The last push's time line covers the turns up to the last whole chunk.
    const float covered = live.empty() ? 0.0f : live.back().end;
    std::vector<std::string> labels;
    for (const auto& [from, to] : turns)
        if (to <= covered + 0.5f)
            labels.push_back(mainLabel(live, from, to));
    ASSERT_EQ(labels.size(), 4u) << timeline;
    EXPECT_EQ(labels[0], labels[2]) << timeline;
    EXPECT_EQ(labels[1], labels[3]) << timeline;
    EXPECT_NE(labels[0], labels[1]) << timeline;
    // Each turn is mostly its own voice's label: over 80 % of its labelled time, and most of the
    // turn is labelled (the gaps are the pauses between words).
    for (size_t t = 0; t < labels.size(); ++t) {
        const auto [from, to] = turns[t];
        float own = 0.0f, labelled = 0.0f;
        for (const auto& s : live)
            if (s.start < to && s.end > from) {
                const float overlap = std::min(s.end, to) - std::max(s.start, from);
                labelled += overlap;
                if (s.label == labels[t])
                    own += overlap;
            }
        EXPECT_GT(labelled, 0.6f * (to - from)) << "turn " << t << "\n" << timeline;
        EXPECT_GT(own, 0.8f * labelled) << "turn " << t << "\n" << timeline;
    }
}
