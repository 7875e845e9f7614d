// The local engines on the generated models: the whisper.cpp binding on espeak speech,
// the greedy context and state, and the sampling runtime.
#include <gtest/gtest.h>

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <mutex>

#include "core/Logging.h"
#include "core/Notifications.h"
#include "engines/ComputeThread.h"
#include "engines/LlamaContext.h"
#include "engines/LlamaState.h"
#include "engines/LoftLLM.h"
#include "engines/WhisperContext.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

namespace {

using testsupport::readSpeech;

// A few threads each: the machine is shared, and OpenMP workers spin when oversubscribed.
class FewThreads : public ::testing::Environment {
public:
    void SetUp() override
    {
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), 2);
        UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::llamaThreadCount), 2);
    }
};
const auto* const fewThreads = ::testing::AddGlobalTestEnvironment(new FewThreads);

QString whisperModel()
{
    return testsupport::testDataPath(QStringLiteral("ggml-tiny-random.bin"));
}
QString llamaModel()
{
    return testsupport::testDataPath(QStringLiteral("tiny-random-llama.gguf"));
}

// Progress posts seen by any observer, with the thread they arrived on.
struct ProgressLog {
    std::mutex m;
    std::vector<int> values;
    std::vector<QThread*> threads;
};
ProgressLog& progressLog()
{
    static ProgressLog* log = [] {
        auto* l = new ProgressLog;
        QObject::connect(
            &Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, &Notifications::hub(),
            [l](int v) {
                std::lock_guard lock(l->m);
                l->values.push_back(v);
                l->threads.push_back(QThread::currentThread());
            },
            Qt::DirectConnection);
        return l;
    }();
    return *log;
}

TEST(LocalWhisper, TranscribesSpeechWithOrderedSegmentsAndProgress)
{
    progressLog();
    auto ctx = WhisperContext::createContext(whisperModel());
    const std::vector<float> samples = readSpeech(QStringLiteral("speech_one_voice.wav"));
    ASSERT_FALSE(samples.empty());

    QThread* worker = nullptr;
    WhisperTranscription segments, words;
    std::thread t([&] {
        worker = QThread::currentThread();
        ctx->fullTranscribe(samples, QString(), QStringLiteral("en"), false, false);
        segments = ctx->getTranscription(false);
        ctx->fullTranscribe(samples, QStringLiteral("Sayloft, quarterly"), QStringLiteral("auto"), false, true);
        words = ctx->getTranscription(true);
    });
    t.join();

    for (const WhisperTranscription* r : {&segments, &words}) {
        ASSERT_FALSE(r->segments.empty());
        float last = 0.0f;
        for (const WhisperSegment& s : r->segments) {
            EXPECT_LE(s.start, s.end);
            EXPECT_GE(s.start, last - 0.011f); // monotonic (to the 10 ms resolution)
            last = s.start;
        }
    }
    QString joined;
    for (const WhisperSegment& s : words.segments)
        joined += s.text;
    EXPECT_EQ(joined, words.text);

    std::lock_guard lock(progressLog().m);
    ASSERT_FALSE(progressLog().values.empty());
    for (QThread* th : progressLog().threads)
        EXPECT_EQ(th, worker); // posted on the transcribing thread
}

TEST(LocalWhisper, RefusesFilesThatAreNotModels)
{
    testsupport::TempFolder dir;
    QFile f(dir.filePath("ggml-bad.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a model at all");
    f.close();
    for (const QString& path : {dir.filePath("ggml-bad.bin"), dir.filePath("missing.bin")})
        EXPECT_THROW(WhisperContext::createContext(path), WhisperContextError) << path.toStdString();

    bool called = false, gotContext = true;
    QObject receiver;
    WhisperContext::createContextAsync(dir.filePath("missing.bin"), &receiver, [&](std::shared_ptr<WhisperContext> c) {
        called = true;
        gotContext = c != nullptr;
    });
    EXPECT_TRUE(testsupport::waitFor([&] { return called; }));
    EXPECT_FALSE(gotContext);
}

std::string repeatedDigits(int pairs)
{
    std::string s;
    for (int i = 0; i < pairs; ++i)
        s += (i ? " " : "") + std::to_string(i % 10);
    return s;
}

TEST(LocalLlama, GreedyContextAnswersAndHoldsBackSplitCharacters)
{
    auto ctx = LlamaContext::createContext(llamaModel());
    struct Case {
        const char* prompt;
        QString answer;
    };
    // The generated model answers " ok" to most prompts, and "€ ok" after a '~'
    // (the euro sign arrives as three byte tokens).
    const Case cases[] = {{"Rewrite this please:", " ok"}, {"Say ~", QString::fromUtf8("€ ok")}};
    for (const Case& c : cases) {
        ctx->startCompletion(QString::fromUtf8(c.prompt));
        const int32_t prompt = ctx->nCur();
        EXPECT_EQ(ctx->nLen(), 1000 + prompt) << c.prompt;
        QString answer;
        std::vector<QString> pieces;
        for (int i = 0; i < 8 && ctx->nCur() < ctx->nLen(); ++i) {
            pieces.push_back(ctx->completionStep());
            answer += pieces.back();
        }
        EXPECT_EQ(answer, c.answer) << c.prompt;
        const int32_t cur = ctx->nCur();
        EXPECT_EQ(ctx->completionStep(), QString()); // after the end every step is empty
        EXPECT_EQ(ctx->nCur(), cur);
        ctx->clear();
        EXPECT_EQ(ctx->nCur(), cur); // clear leaves the counters alone
    }
}

TEST(LocalLlama, LongPromptIsEvaluatedInSlicesAndStopsAtTheContext)
{
    auto ctx = LlamaContext::createContext(llamaModel());
    // About 3,000 tokens ending in a digit: the model counts on forever.
    const QString prompt = QString::fromStdString(repeatedDigits(1500));
    ASSERT_GT(ctx->tokenize(prompt, true).size(), 2900u);
    ctx->startCompletion(prompt);
    ASSERT_GT(ctx->nCur(), 2900);
    EXPECT_EQ(ctx->nLen(), int32_t(LlamaContext::contextSize));
    QString answer;
    int steps = 0;
    while (ctx->nCur() < ctx->nLen() && steps < 5000) {
        answer += ctx->completionStep();
        ++steps;
    }
    EXPECT_EQ(ctx->nCur(), int32_t(LlamaContext::contextSize));
    EXPECT_EQ(steps, int32_t(LlamaContext::contextSize) - int32_t(ctx->tokenize(prompt, true).size()));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("0123456789"))) << answer.left(20).toStdString();
    ctx->clear();

    // A prompt that fills the whole context is refused.
    const QString tooLong = QString::fromStdString(repeatedDigits(2100));
    ctx->startCompletion(tooLong);
    EXPECT_EQ(ctx->nLen(), 0);
    EXPECT_EQ(ctx->completionStep(), QString());
}

TEST(LocalLlama, StateLoadsCompletesAndKeepsTheOldContextOnAFailedLoad)
{
    LlamaState state;
    EXPECT_THROW(state.loadModel(QStringLiteral("/nonexistent/model.gguf")), LlamaError);
    state.loadModel(llamaModel());
    std::vector<QString> soFar;
    QString final;
    state.complete(
        QStringLiteral("### Instruction: fix this ### Response:"),
        [&](const QString& s, const QString&) { soFar.push_back(s); }, [&](const QString& a) { final = a; });
    EXPECT_EQ(final, "ok");
    EXPECT_EQ(soFar.size(), 1u + 11u); // one piece, then eleven empty steps after the end
    EXPECT_THROW(state.loadModel(QStringLiteral("/nonexistent/other.gguf")), LlamaError);
    final.clear();
    state.complete(QStringLiteral("again:"), nullptr, [&](const QString& a) { final = a; });
    EXPECT_EQ(final, "ok");
}

// The thread that runs what is queued to the compute thread now.
QThread* computeThread()
{
    std::atomic<QThread*> seen{nullptr};
    ComputeThread::run([&] { seen = QThread::currentThread(); });
    testsupport::waitFor([&] { return seen.load() != nullptr; });
    return seen;
}

// Holds every thread of the shared pool until it goes out of scope.
struct BusySharedPool {
    QSemaphore release;
    std::atomic<int> holding{0};
    int count = QThreadPool::globalInstance()->maxThreadCount();
    BusySharedPool()
    {
        for (int i = 0; i < count; ++i)
            QThreadPool::globalInstance()->start([this] {
                ++holding;
                release.acquire();
            });
        testsupport::waitFor([&] { return holding == count; });
    }
    ~BusySharedPool()
    {
        release.release(count);
        QThreadPool::globalInstance()->waitForDone();
    }
};

// ggml keeps an OpenMP team per calling thread; completions from the shared pool's threads
// would pile up teams, so they run on the one compute thread, whatever the pool holds.
TEST(LocalLlama, BackgroundCompletionsRunOnTheComputeThreadBesideABusyPool)
{
    LlamaState state;
    state.loadModel(llamaModel());
    QThread* const compute = computeThread();
    BusySharedPool busy;
    ASSERT_EQ(busy.holding, busy.count);
    for (int round = 0; round < 2; ++round) {
        std::mutex m;
        std::vector<QThread*> tokenThreads;
        std::atomic<bool> done{false};
        QString answer;
        state.completeInBackground(
            QStringLiteral("### Instruction: fix this ### Response:"),
            [&](const QString&, const QString&) {
                std::lock_guard lock(m);
                tokenThreads.push_back(QThread::currentThread());
            },
            [&](const QString& a) {
                answer = a;
                done = true;
            },
            [&](const QString&) { done = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return done.load(); })) << "round " << round;
        EXPECT_EQ(answer, "ok");
        std::lock_guard lock(m);
        ASSERT_FALSE(tokenThreads.empty());
        for (QThread* t : tokenThreads)
            EXPECT_EQ(t, compute) << "round " << round;
    }
}

LoftLLM::Options loftOptions(int32_t maxTokens, std::optional<QString> stop = std::nullopt)
{
    LoftLLM::Options o;
    o.path = llamaModel();
    o.seed = 7;
    o.maxTokenCount = maxTokens;
    o.nKeep = 8;
    o.stopSequence = std::move(stop);
    return o;
}

TEST(LocalLoftLLM, SamplesAnAnswerThroughATemplate)
{
    auto o = loftOptions(2048);
    o.promptTemplate = Template::alpacaInstruction();
    LoftLLM llm(o);
    EXPECT_EQ(llm.maxTokenCount(), 2048);
    QString final;
    int tokens = 0;
    llm.generate(
        QStringLiteral("Make this formal"), [&](const QString&, const QString&) { ++tokens; },
        [&](const QString& a) { final = a; });
    EXPECT_EQ(final, " ok");
    EXPECT_EQ(tokens, 1);

    auto big = loftOptions(100000);
    LoftLLM capped(big);
    EXPECT_EQ(capped.maxTokenCount(), 4096); // cut to the training context
    EXPECT_EQ(capped.contextSize(), 4096);
    EXPECT_THROW(LoftLLM(LoftLLM::Options{QStringLiteral("/nonexistent.gguf")}), LoftLLMError);
}

TEST(LocalLoftLLM, ShiftsTheContextWhenFullAndGoesOn)
{
    // '#' starts a 300-token answer; a 64-token context must shift several times.
    LoftLLM llm(loftOptions(64));
    QString final;
    llm.generate(QStringLiteral("#"), nullptr, [&](const QString& a) { final = a; });
    const QStringList words = final.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(words.size(), 300);
    EXPECT_EQ(words.first(), "w1");
    EXPECT_EQ(words.last(), "w300");
    EXPECT_GE(llm.contextShifts(), 5);
    EXPECT_LT(llm.currentCount(), 64);
}

TEST(LocalLoftLLM, StopsAtTheStopSequence)
{
    // The digits count on endlessly; the stop sequence "90" ends the answer without showing it.
    LoftLLM llm(loftOptions(512, QStringLiteral("90")));
    QString final;
    llm.generate(QStringLiteral("count 3"), nullptr, [&](const QString& a) { final = a; });
    EXPECT_EQ(final, "45678");
}

TEST(LocalLoftLLM, SplitsLongInputsIntoChunksWithOverlap)
{
    LoftLLM llm(loftOptions(64)); // limit 48 tokens per chunk
    const QStringList one = llm.splitIntoChunks(QStringLiteral("a few words"));
    EXPECT_EQ(one, QStringList{"a few words"});
    EXPECT_TRUE(llm.splitIntoChunks(QStringLiteral("  \n ")).isEmpty());

    QString input;
    for (int i = 0; i < 60; ++i)
        input += QStringLiteral("w%1 ").arg(i % 10);
    const QStringList chunks = llm.splitIntoChunks(input);
    ASSERT_GE(chunks.size(), 2);
    for (const QString& c : chunks)
        EXPECT_LT(llm.tokenize(c).size(), 48u) << c.toStdString();
    EXPECT_TRUE(chunks.last().endsWith(QStringLiteral("w9")));

    // A single word longer than the limit: first the empty rendering, then " <word>".
    const QString word(100, QLatin1Char('x'));
    const QStringList parts = llm.splitIntoChunks(word);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], QString());
    EXPECT_EQ(parts[1], " " + word);
}

} // namespace
