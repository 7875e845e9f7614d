/*
 * Checks how timed words are matched to speaker turns and how the result is shown. A word's start
 * time alone picks its turn, and the words of one turn become one segment with a numeric speaker.
 * Live text is built from segments that already carry a speaker, and the last test cuts a padded
 * stretch of samples by seconds.
 */
#include "dictation/SpeakerTurns.h"

#include <gtest/gtest.h>

namespace {
Segment word(const char* text, float start, float end, std::optional<std::int64_t> speaker = std::nullopt)
{
    Segment s;
    s.text = QString::fromUtf8(text);
    s.start = start;
    s.end = end;
    s.speaker = speaker;
    return s;
}
} // namespace

TEST(SpeakerTurns, EveryWordGoesToExactlyOneTurnByStart)
{
    const QList<Segment> words{word(" a", 1, 1.4f), word(" b", 3, 3.4f), word(" c", 5, 5.4f), word(" d", 7, 7.4f)};
    // " c" starts at 5, in the gap between the turns, and stays with the turn that began last
    // before it, the one from 0 to 4.
    const QList<SpeakerTurn> turns{{0, 4, "0"}, {6, 9, "1"}};
    const SpeakerTranscript t = formatSegmentsWithSpeakers(" a b c d", words, turns);
    ASSERT_EQ(t.segments.size(), 2);
    EXPECT_EQ(t.segments[0].text, " a b c");
    EXPECT_EQ(t.segments[0].speaker, 0);
    EXPECT_EQ(t.segments[1].text, " d");
    EXPECT_EQ(t.segments[1].speaker, 1);
    EXPECT_EQ(t.text, " a b c d");
}

TEST(SpeakerTurns, WordsBeforeTheFirstTurnAndNamedSpeakers)
{
    // " early" starts before any turn and falls to the first one. That it lasts until 9, across
    // the later turns, changes nothing.
    const QList<Segment> words{word(" early", 0, 9), word(" late", 8, 8.5f)};
    // The numeric names are 2 and 3, so Ann gets 4. The turn "3" counts towards that even though
    // no word lands in it.
    const QList<SpeakerTurn> turns{{2, 4, "Ann"}, {7, 9, "2"}, {9.5f, 10, "3"}};
    const SpeakerTranscript t = formatSegmentsWithSpeakers("x", words, turns);
    ASSERT_EQ(t.segments.size(), 2); // the third turn has no words
    EXPECT_EQ(t.segments[0].text, " early");
    EXPECT_EQ(t.segments[0].speaker, 4); // a profile name: the next number above the numeric ones
    EXPECT_EQ(t.segments[1].text, " late");
    EXPECT_EQ(t.segments[1].speaker, 2);
    EXPECT_EQ(t.speakers, (QList<RecordingSpeaker>{{"Ann", 4}})); // and its name is kept
}

TEST(SpeakerTurns, NoTurnsKeepTheRecognisedText)
{
    const QList<Segment> words{word(" hello", 0, 1)};
    const SpeakerTranscript t = formatSegmentsWithSpeakers(" hello", words, {});
    EXPECT_EQ(t.text, " hello");
    EXPECT_EQ(t.segments, words);
}

TEST(SpeakerTurns, LiveText)
{
    // Speaker 0 is shown as Me and speaker 2 as Speaker 3, one above the stored number.
    // Neighbouring segments of one speaker share a heading.
    const QList<Segment> segments{word("Hi", 0, 1, 0), word("there", 1, 2, 0), word("Hello", 2, 3, 2)};
    EXPECT_EQ(realtimeSpeakerText(segments, true), "\n\n**Me**\nHi there\n\n**Speaker 3**\nHello");
    EXPECT_EQ(realtimeSpeakerText(segments, false), " Hi there Hello");
    EXPECT_EQ(realtimeSpeakerText({word("x", 0, 1)}, true), " x"); // no speaker: no heading at first
}

TEST(SpeakerTurns, SamplesInRangePads)
{
    std::vector<float> s(32000, 1.0f);
    const auto r = samplesInRange(s, 0.5f, 1.0f);
    // Half a second is 8000 samples at 16000 a second, with 8000 zeros of padding on each side.
    // The range past the end below keeps one sample, hence 16001.
    EXPECT_EQ(r.size(), 16000u + 8000u);
    EXPECT_EQ(r[7999], 0.0f);
    EXPECT_EQ(r[8000], 1.0f);
    EXPECT_EQ(samplesInRange(s, 5, 6).size(), 16001u); // clamped to the last sample
}
