/*
 * Checks the text cleanup after recognition and the step rule of the progress display. Cleanup
 * removes bracketed or starred asides, optionally turns spoken punctuation into signs, and applies
 * the user's replacements. The tables pin down edge cases by exact output, including which spaces
 * survive.
 */
#include "dictation/TranscriptCleanup.h"
#include "dictation/TranscribeProgress.h"
#include "settings/SettingsManager.h"

#include <gtest/gtest.h>

namespace {
Replacement rep(const char* from, const char* to)
{
    return Replacement{"id", QString::fromUtf8(from), QString::fromUtf8(to)};
}
} // namespace

TEST(TranscriptCleanup, AsidesTrimAndPunctuation)
{
    struct Case {
        const char* in;
        bool literal;
        const char* out;
    };
    // An aside runs from its opening sign to the first closing one on the same line, so "[a [b]
    // c]" leaves "c]". Removing one from mid-sentence leaves the spaces on both sides, and the
    // final trim takes spaces but not tabs. In literal mode, punctuation already in the text is
    // dropped and only spoken signs remain, matched as whole words: "periodic" is untouched.
    const Case cases[] = {
        {"[Music] Hello (laughs) world *sigh*", false, "Hello  world"},
        {"[a [b] c]", false, "c]"},
        {"[open\nclose]", false, "[open\nclose]"},
        {"**Me**\nHi", false, "Me\nHi"},
        {"Hello comma world period", true, "Hello, world."},
        {"first new line second", true, "first\nsecond"},
        {"Hello, world.", true, "Hello world"},
        {"Is it question mark yes exclamation mark", true, "Is it? yes!"},
        {"a semicolon b slash c dash d", true, "a; b/ c- d"},
        {"periodic dashboard commander", true, "periodic dashboard commander"},
        {"Hello comma world period", false, "Hello comma world period"},
        {"  spaced  ", false, "spaced"},
        {"\tkeeps tabs ", false, "\tkeeps tabs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(postProcessTranscript(QString::fromUtf8(c.in), c.literal, {}), QString::fromUtf8(c.out)) << c.in;
}

TEST(TranscriptCleanup, Replacements)
{
    struct Case {
        const char* in;
        QList<Replacement> reps;
        const char* out;
    };
    // Matching ignores case and needs word boundaries at both ends, so "ok!" fails before a space.
    // The search text is literal, as "1+1" shows, but in the replacement $0 means the matched text
    // and a backslash keeps a dollar sign.
    const Case cases[] = {
        {"Gonna go, GONNA stay", {rep("gonna", "going to")}, "going to go, going to stay"},
        {"AIM and AI", {rep("AI", "A.I.")}, "AIM and A.I."},
        {"ok! yes", {rep("ok!", "okay")}, "ok! yes"},
        {"a", {rep("a", "b"), rep("b", "c")}, "c"},
        {"say hi", {rep("hi", "[$0]")}, "say [hi]"},
        {"cost", {rep("cost", "\\$5")}, "$5"},
        {"1+1", {rep("1+1", "two")}, "two"},
        {"words stay", {rep("", "x")}, "words stay"},
    };
    for (const Case& c : cases) {
        QString t = QString::fromUtf8(c.in);
        // Each rule works on the previous one's output, which is how "a" becomes "b" and then "c".
        for (const Replacement& r : c.reps)
            t = applyReplacements(t, r);
        EXPECT_EQ(t, QString::fromUtf8(c.out)) << c.in;
    }
    EXPECT_EQ(postProcessTranscript("[x] gonna", false, {rep("gonna", "going to")}), "going to");
}

TEST(TranscribeProgress, StepRule)
{
    int shown = 0;
    std::vector<int> steps;
    // Ends only because a step is at least 1 while a gap remains. A step is a twentieth of the
    // gap, rounded down: 100 / 20 = 5, then 95 / 20 = 4.
    while (shown < 100) {
        const int s = TranscribeProgress::step(shown, 100);
        steps.push_back(s);
        shown += s;
    }
    EXPECT_EQ(shown, 100);
    EXPECT_EQ(steps[0], 5);
    EXPECT_EQ(steps[1], 4);
    EXPECT_EQ(TranscribeProgress::step(60, 100), 2);
    EXPECT_EQ(TranscribeProgress::step(61, 100), 1);
    EXPECT_EQ(TranscribeProgress::step(99, 100), 1);
    // A target of 1000 still gives 5, not 50.
    EXPECT_EQ(TranscribeProgress::step(0, 1000), 5);
}
