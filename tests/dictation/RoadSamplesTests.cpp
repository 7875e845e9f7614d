/*
 * Checks how recorded samples are shared, cut down to speech and reported by speaker. Slices of a
 * recording are views that keep its buffer alive, and trimming returns such a view when the speech
 * ranges form one stretch. Separate stretches are joined into one result. The speaker lines are
 * tested through a subclass that collects them and then through the default writer's standard
 * output.
 */
#include "dictation/RecordingSamples.h"
#include "dictation/SpeakerLines.h"
#include "dictation/SpeakerTurns.h"
#include "dictation/TrimStep.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {
// Each sample equals its own index, so expected values read as positions: the range {2, 5} must
// give 2, 3, 4, with the end excluded.
RecordingSamples ramp(size_t n)
{
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 0.0f);
    return RecordingSamples::adopt(std::move(v));
}
std::vector<float> values(const RecordingSamples& s)
{
    return {s.span().begin(), s.span().end()};
}
} // namespace

TEST(RecordingSamples, ViewsShareOneBufferAndOutliveTheirSource)
{
    std::vector<float> source{1, 2, 3, 4};
    // Taken before the move, because a moved vector hands over its storage and the address then
    // shows whether adopt copied.
    const float* data = source.data();
    RecordingSamples all = RecordingSamples::adopt(std::move(source));
    EXPECT_EQ(all.data(), data) << "adopting moves, never copies";
    RecordingSamples tail = all.from(1);
    RecordingSamples middle = all.slice(1, 3);
    // Drops the first handle, so from here only the two views can be keeping the samples alive.
    all = RecordingSamples();
    EXPECT_EQ(tail.data(), data + 1);
    EXPECT_EQ(values(tail), (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(values(middle), (std::vector<float>{2, 3}));
    EXPECT_TRUE(tail.from(10).empty());
    EXPECT_TRUE(middle.slice(5, 9).empty());
    // Offsets count from the view's own start: middle holds {2, 3}, so index 1 is the sample 3,
    // and the end 99 is cut to 2.
    EXPECT_EQ(values(middle.slice(1, 99)), (std::vector<float>{3}));
}

TEST(TrimStep, SpeechRangesBecomeViewsOrOneJoinedBuffer)
{
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, size_t>> ranges;
        std::vector<float> speech;
        bool sameBuffer;
    };
    const Case cases[] = {
        {"none: silence", {}, {}, false},
        {"one range: a view", {{2, 5}}, {2, 3, 4}, true},
        {"past the end: clamped", {{8, 40}}, {8, 9}, true},
        {"two apart: joined", {{0, 2}, {6, 8}}, {0, 1, 6, 7}, false},
        {"padded overlap: each sample once", {{1, 4}, {3, 6}}, {1, 2, 3, 4, 5}, true},
        {"touching: one view", {{1, 3}, {3, 4}}, {1, 2, 3}, true},
        {"empty range skipped", {{4, 4}, {5, 7}}, {5, 6}, true},
    };
    const RecordingSamples all = ramp(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingSamples speech = TrimStep::speechOf(all, c.ranges);
        EXPECT_EQ(values(speech), c.speech);
        // Rows marked false are compared by value alone; their storage is not checked.
        if (c.sameBuffer)
            EXPECT_TRUE(speech.data() >= all.data() && speech.data() < all.data() + all.size());
    }
}

TEST(SpeakerLines, OneLinePerTurnWithSecondsAsFloatingPointNumbers)
{
    struct Lines : SpeakerLineWriter {
        QStringList lines;
        void writeLine(const QString& line) override { lines << line; }
    } writer;
    // Whole seconds keep one decimal, 3.0, while 12.25 keeps both of its digits.
    writer.write({0.0f, 3.0f, "1"});
    writer.write({12.25f, 13.5f, "Ann"});
    EXPECT_EQ(writer.lines, (QStringList{"Speaker 1 spoke from 0.0 to 3.0", "Speaker Ann spoke from 12.25 to 13.5"}));
}

TEST(SpeakerLines, TheDefaultWriterWritesEachLineToStandardOutput)
{
    testing::internal::CaptureStdout();
    SpeakerLineWriter writer;
    writer.write({1.5f, 2.0f, "2"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Speaker 2 spoke from 1.5 to 2.0\n");
}
