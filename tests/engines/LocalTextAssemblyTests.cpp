// Pure parts of the local engines: partial-UTF-8 hold-back, whisper result assembly,
// the stop rule of a completion, stop sequences, templates and thread counts.
#include <gtest/gtest.h>

#include <deque>

#include "engines/EngineThreads.h"
#include "engines/LlamaState.h"
#include "engines/LoftLLM.h"
#include "engines/Utf8HoldBack.h"
#include "engines/WhisperContext.h"
#include "platform/system/FakeProcessorLoad.h"
#include "settings/UserDefaults.h"

namespace {

// U+FFFD, the character Qt puts in place of bytes that are not valid UTF-8.
const QString kReplacement(QChar(0xFFFD));

TEST(Utf8HoldBack, HoldsSplitCharactersAndReleasesBrokenOnes)
{
    // The pieces of a case go through one Utf8HoldBack in order; expected holds what push returns
    // for the piece at the same position, and an empty string means the bytes were kept back.
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces;
        std::vector<QString> expected;
    };
    // Bytes that do not yet form valid UTF-8 are held and tried again together with the next
    // piece: "\xE2\x82" gives nothing, then "\xAC" completes the euro sign. Bytes that can never
    // become a character must not block the stream, so after two stray "\x80" bytes the valid "a"
    // releases everything, with one U+FFFD for each stray byte.
    const std::vector<Case> cases = {
        {"ascii passes", {"Hello", " world"}, {"Hello", " world"}},
        {"three-byte char over two tokens", {"\xE2\x82", "\xAC"}, {"", QString::fromUtf8("€")}},
        {"three-byte char over three tokens", {"\xE2", "\x82", "\xAC!"}, {"", "", QString::fromUtf8("€!")}},
        {"broken bytes then ascii", {"\xE2\x82", "ok"}, {"", QString::fromUtf8("\xE2\x82ok")}},
        {"lone continuation byte waits for a valid tail",
         {"\x80", "\x80", "a"},
         {"", "", kReplacement + kReplacement + "a"}},
        {"bytes after a NUL are ignored", {QByteArray("ab\0cd", 5)}, {"ab"}},
    };
    for (const Case& c : cases) {
        Utf8HoldBack h;
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(h.push(c.pieces[i]), c.expected[i]) << c.name << " piece " << i;
    }
    Utf8HoldBack h;
    // Half of a four-byte character is still waiting when the input ends, so flush has to hand it
    // over converted and leave nothing behind.
    EXPECT_EQ(h.push("\xF0\x9F"), QString());
    EXPECT_EQ(h.flush(), QString::fromUtf8("\xF0\x9F"));
    EXPECT_TRUE(h.isEmpty());
    EXPECT_FALSE(Utf8HoldBack::isValid("\xED\xA0\x80", 3)); // surrogate
    EXPECT_FALSE(Utf8HoldBack::isValid("\xC0\x80", 2)); // overlong
}

TEST(WhisperAssembly, SegmentLevelTrimsSpacesAndKeepsHundredths)
{
    // Times come in as hundredths of a second and go out as float seconds, so 99 must become 0.99
    // and not be rounded to a whole second.
    const auto t = WhisperContext::fromSegments({{" Hello there. ", 99, 250}, {"\tNext\n", 250, 1234}});
    ASSERT_EQ(t.segments.size(), 2u);
    EXPECT_EQ(t.segments[0].text, "Hello there.");
    EXPECT_FLOAT_EQ(t.segments[0].start, 0.99f);
    EXPECT_FLOAT_EQ(t.segments[0].end, 2.5f);
    EXPECT_EQ(t.segments[1].text, "\tNext\n"); // only spaces are trimmed
    EXPECT_FLOAT_EQ(t.segments[1].end, 12.34f);
    // The whole text joins the untrimmed segment texts, which keeps the spacing between segments.
    EXPECT_EQ(t.text, " Hello there. \tNext\n");
    // A segment that ends inside a character still gives a text: the lone lead byte C3 turns into
    // U+FFFD.
    const auto bad = WhisperContext::fromSegments({{"caf\xC3", 0, 10}});
    EXPECT_EQ(bad.segments[0].text, "caf" + kReplacement);
    EXPECT_TRUE(WhisperContext::fromSegments({}).segments.empty());
}

TEST(WhisperAssembly, WordLevelJoinsTokensIntoWords)
{
    using T = WhisperContext::RawToken;
    // Tokens flagged true are left out. A leading space opens a new word; a token without one
    // extends the current word and moves its end, so " Hel" 10-20 plus "lo" 20-35 runs from 0.1 to
    // 0.35 s. Unlike the segment level, words keep their leading space.
    const auto t = WhisperContext::fromTokens({T{"", 0, 0, true}, T{" Hel", 10, 20}, T{"lo", 20, 35},
                                               T{" world", 40, 60}, T{".", 60, 70}, T{"", 70, 70, true}});
    ASSERT_EQ(t.segments.size(), 2u);
    EXPECT_EQ(t.segments[0], (WhisperSegment{" Hello", 0.1f, 0.35f}));
    EXPECT_EQ(t.segments[1], (WhisperSegment{" world.", 0.4f, 0.7f}));
    EXPECT_EQ(t.text, " Hello world.");

    // The first kept token starts a word without a space; words continue across segments.
    const auto u = WhisperContext::fromTokens({T{"Hi", 0, 5}, T{"gh", 5, 9}, T{" x", 9, 12}});
    ASSERT_EQ(u.segments.size(), 2u);
    EXPECT_EQ(u.segments[0].text, "High");
    EXPECT_FLOAT_EQ(u.segments[0].end, 0.09f);
    EXPECT_TRUE(WhisperContext::fromTokens({T{"", 0, 0, true}}).segments.empty());
}

// A completion source that plays back scripted pieces; "" after the script ends, like
// the context after its end-of-sequence token.
class ScriptedSource : public CompletionSource {
public:
    explicit ScriptedSource(std::deque<QString> pieces, int32_t limit = 100)
        : pieces_(std::move(pieces))
        , limit_(limit)
    {
    }
    void startCompletion(const QString&) override
    {
        // Starting above zero lets the limit case show that the position is what counts, not the
        // number of pieces.
        cur_ = 5;
        started++;
    }
    QString completionStep() override
    {
        steps++;
        // Once the script is used up the position no longer moves, so from here a run ends by its
        // empty pieces and not by the limit.
        if (pieces_.empty())
            return QString();
        ++cur_;
        QString p = pieces_.front();
        pieces_.pop_front();
        return p;
    }
    void clear() override { cleared++; }
    int32_t nLen() const override { return limit_; }
    int32_t nCur() const override { return cur_; }
    int started = 0, steps = 0, cleared = 0;

private:
    std::deque<QString> pieces_;
    int32_t limit_;
    int32_t cur_ = 0;
};

// What the handlers saw during one complete call; tokens counts calls of the per-piece handler,
// those with an empty piece included.
struct CompletionRun {
    int tokens = 0, completes = 0;
    QString last, final;
};

CompletionRun runCompletion(LlamaState& state, const QString& prompt = QStringLiteral("p"))
{
    // The handlers write to this local by reference, so the helper relies on complete making its
    // calls before it returns.
    CompletionRun r;
    state.complete(
        prompt,
        [&](const QString& soFar, const QString&) {
            r.tokens++;
            r.last = soFar;
        },
        [&](const QString& a) {
            r.completes++;
            r.final = a;
        });
    return r;
}

TEST(LlamaStateStopRule, EndsAfterElevenEmptyPiecesOrAtTheLimit)
{
    {
        LlamaState state;
        auto src = std::make_shared<ScriptedSource>(std::deque<QString>{"\"Hel", "lo", "!\" "});
        state.adoptContext(src, QStringLiteral("/m.gguf"));
        const CompletionRun r = runCompletion(state);
        // The handler runs for the three scripted pieces and for all eleven empty ones, including
        // the one that ends the run.
        EXPECT_EQ(r.tokens, 3 + 11);
        EXPECT_EQ(r.completes, 1);
        // The pieces join to a quoted text with a trailing space, so this also shows that the
        // final text is trimmed.
        EXPECT_EQ(r.final, "Hello!");
        EXPECT_EQ(src->cleared, 1);
        // The state still reads processing after complete has returned, so a caller can't take the
        // return as a change of state.
        EXPECT_EQ(state.currentState(), LlamaState::ModelState::processing);
    }
    {
        // Ten empty pieces in the middle do not end it; the eleventh does, and a
        // non-empty piece in between does not reset the count.
        std::deque<QString> script{"a"};
        for (int i = 0; i < 5; ++i)
            script.push_back("");
        script.push_back("b");
        for (int i = 0; i < 6; ++i)
            script.push_back("");
        script.push_back("never");
        LlamaState state;
        state.adoptContext(std::make_shared<ScriptedSource>(script), QStringLiteral("/m.gguf"));
        const CompletionRun r = runCompletion(state);
        EXPECT_EQ(r.final, "ab");
        // 1 + 5 + 1 + 6 = 13 calls: the sixth empty piece after "b" is the eleventh in all, and
        // "never" is not fetched.
        EXPECT_EQ(r.tokens, 13);
    }
    {
        LlamaState state; // the token limit ends it first
        // The position goes from 5 to 6 with "a" and to 7 with "b", where it meets the limit, so
        // "c" and "d" stay in the script.
        state.adoptContext(std::make_shared<ScriptedSource>(std::deque<QString>{"a", "b", "c", "d"}, 7),
                           QStringLiteral("/m.gguf"));
        EXPECT_EQ(runCompletion(state).final, "ab");
    }
    {
        LlamaState state; // nothing loaded: neither handler runs
        const CompletionRun r = runCompletion(state);
        EXPECT_EQ(r.tokens + r.completes, 0);
    }
}

TEST(LlamaStateStopRule, TrimResultRemovesWhitespaceThenQuotes)
{
    EXPECT_EQ(LlamaState::trimResult(" \"Hello\" \n"), "Hello");
    // Whitespace is not trimmed a second time, so blanks that stood inside the quotes stay.
    EXPECT_EQ(LlamaState::trimResult("' inner text '"), " inner text ");
    EXPECT_EQ(LlamaState::trimResult(QString::fromUtf8("“curly”")), QString::fromUtf8("“curly”"));
}

TEST(StopSequence, HoldsAPossibleStartAndNeverShowsTheSequence)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces;
        QByteArray shown;
        bool stopped;
    };
    const std::vector<Case> cases = {
        {"completed across pieces", {"Done</", "s>"}, "Done", true},
        {"broken partial match", {"Done</", "p"}, "Done</p", false},
        {"inside one piece", {"ok</s>more"}, "ok", true},
        {"partial match broken in the same piece", {"a<b"}, "a<b", false},
        {"no match at all", {"plain", " text"}, "plain text", false},
    };
    for (const Case& c : cases) {
        // A matcher carries a held partial match from one feed to the next, so each case needs a
        // new one.
        StopSequenceMatcher m("</s>");
        QByteArray shown;
        bool stopped = false;
        // feed appends the bytes that may be shown and returns false once the sequence is
        // complete. After "Done</" the "</" is held; a following "p" releases it as "</p", while
        // "s>" completes the match and drops it.
        for (const QByteArray& p : c.pieces)
            if (!m.feed(p, shown)) {
                stopped = true;
                break;
            }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(stopped, c.stopped) << c.name;
    }
}

TEST(Templates, RenderTheBuiltInFormats)
{
    // Compared in full, because the line breaks and blanks around the markers are part of the
    // prompt.
    EXPECT_EQ(Template::llamaChat(QStringLiteral("Be brief.")).renderPrompt("Hi"),
              "[INST] <<SYS>>\nBe brief.\n<</SYS>>\n\nHi [/INST]");
    EXPECT_EQ(Template::mistralInstruct().renderPrompt("Hi"), "[INST] Hi [/INST]");
    EXPECT_EQ(Template::alpacaInstruction().renderPrompt("Hi"), "### Instruction: Hi ### Response:");
}

TEST(EngineThreadCount, LeavesATenthToTheProgramTakesWhatOtherWorkLeavesFreeAndCapsAtSixteen)
{
    struct Case {
        int processors, busy, threads;
    };
    // A tenth of the processors, rounded down, and the busy ones are taken off, then the result is
    // kept between 1 and 16: 15 with 2 busy gives 15 - 1 - 2 = 12, and 32 with 4 busy gives 25,
    // capped to 16. A negative busy count is taken as zero, so 4 and -1 give 4.
    const Case cases[]
        = {{0, 0, 1},   {1, 0, 1},   {2, 0, 2},   {4, 0, 4}, {9, 0, 9}, {10, 0, 9}, {15, 0, 14}, {16, 0, 15},
           {20, 0, 16}, {64, 0, 16}, {15, 2, 12}, {8, 8, 1}, {4, 9, 1}, {4, -1, 4}, {32, 4, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(EngineThreads::automaticCount(c.processors, c.busy), c.threads) << c.processors << " " << c.busy;
}

TEST(EngineThreadCount, UnsetCountsFollowTheLoadAtEachCall)
{
    // Zero stands for an unset count. The settings are shared, so the test puts them to a known
    // value first and back to zero at the end.
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), 0);
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::llamaThreadCount), 0);
    FakeProcessorLoad load;
    ProcessorLoad::install(&load);
    // The processor count is that of the machine running the test, so the expected value is
    // computed from it.
    const int processors = EngineThreads::processorCount();
    load.busy = 0;
    EXPECT_EQ(EngineThreads::whisperThreads(), EngineThreads::automaticCount(processors, 0));
    load.busy = processors - 1;
    EXPECT_EQ(EngineThreads::whisperThreads(), 1);
    EXPECT_EQ(EngineThreads::llamaThreads(), 1);
    // A stored count wins over the load, which at this point would allow one thread.
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), 3);
    EXPECT_EQ(EngineThreads::whisperThreads(), 3);
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), 0);
    // The fake is a local of this test, so the installed pointer has to be taken back before it
    // goes out of scope.
    ProcessorLoad::install(nullptr);
}

} // namespace
