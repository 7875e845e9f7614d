// Prints load and transcription times of the whisper.cpp binding against whisper_full
// called directly with the same parameters, and tokens per second of the llama drivers. Then a
// sweep of thread counts: transcription time of 30 s of speech and decoding
// speed of a llama model too large for any cache, each the best of a few runs, against the
// counts the default rules choose on this machine (or on the processors taskset leaves).
// --load K keeps K processors busy with spinning processes during the sweep, as other work would.
//   bench_local_engines [THREADS] [--sweep-only] [--repeats N] [--counts A,B,...] [--load K]
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "audio/WavFile.h"
#include "engines/EngineThreads.h"
#include "engines/LlamaContext.h"
#include "engines/LoftLLM.h"
#include "engines/WhisperContext.h"
#include "platform/defaults/DefaultsStore.h"
#include "settings/UserDefaults.h"
#include "whisper.h"

namespace {

double seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

QString data(const char* name)
{
    return QStringLiteral(SAYLOFT_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

void setThreads(int whisper, int llama)
{
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), whisper);
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::llamaThreadCount), llama);
}

std::vector<int> sweepCounts(int processors)
{
    std::vector<int> counts;
    for (int c : {1, 2, 3, 4, 6, 8, 10, 12, 13, 14, 15, 16})
        if (c <= processors)
            counts.push_back(c);
    if (counts.back() != processors)
        counts.push_back(processors);
    return counts;
}

// The counts the automatic rule chose over a sweep's runs.
struct Chosen {
    int least = 1 << 20, most = 0;
    void add(int c)
    {
        least = std::min(least, c);
        most = std::max(most, c);
    }
};

// Prints one engine's sweep (per run, the best of the repeats; key 0 is the automatic rule,
// read at each run) and how far the rule is from the best fixed count.
void report(const char* engine, const char* unit, const std::map<int, double>& seconds, Chosen chosen, double perRun)
{
    int best = 0;
    for (const auto& [count, time] : seconds)
        if (count > 0 && (best == 0 || time < seconds.at(best)))
            best = count;
    std::printf("%s sweep (%s):", engine, unit);
    for (const auto& [count, time] : seconds)
        if (count > 0)
            std::printf("  %d: %.3g", count, perRun / time);
    std::printf("\n%s: best %d threads; the automatic rule (%d-%d threads at its runs) %.3g, %+.1f %% time against "
                "the best\n",
                engine, best, chosen.least, chosen.most, perRun / seconds.at(0),
                (seconds.at(0) / seconds.at(best) - 1.0) * 100.0);
}

// Other processes that each hold a processor until destroyed.
class BusyProcessors {
public:
    explicit BusyProcessors(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (p->waitForStarted())
                processes_.push_back(std::move(p));
        }
        if (count > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~BusyProcessors()
    {
        for (auto& p : processes_) {
            p->kill();
            p->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

void sweep(int repeats, std::vector<int> counts, int load)
{
    setThreads(0, 0);
    BusyProcessors busy(load);
    const int processors = EngineThreads::processorCount();
    std::printf("sweep: %d processors, %d kept busy, repeats %d\n", processors, load, repeats);
    if (counts.empty())
        counts = sweepCounts(processors);
    std::sort(counts.begin(), counts.end());
    counts.push_back(0); // the automatic rule, read at each run, after the fixed counts

    std::vector<float> samples = readWavSamples(data("speech_60s.wav"));
    samples.resize(std::min<size_t>(samples.size(), 30 * 16000));
    // whisper_full with the binding's parameters, except that the random-weight model's
    // decoding is held to a few tokens without temperature fallback: the encoder, as with a
    // real model, does most of the work.
    whisper_context* whisper = whisper_init_from_file_with_params(data("ggml-base-random.bin").toUtf8().constData(),
                                                                  whisper_context_default_params());
    std::map<int, double> whisperSeconds;
    Chosen whisperChosen;
    for (int r = 0; r < repeats; ++r)
        for (int c : counts) {
            whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
            p.n_threads = c > 0 ? c : EngineThreads::whisperThreads();
            if (c == 0)
                whisperChosen.add(p.n_threads);
            p.print_progress = false;
            p.language = "en";
            p.max_tokens = 16;
            p.temperature_inc = 0.0f;
            p.no_context = true;
            const auto t = std::chrono::steady_clock::now();
            whisper_full(whisper, p, samples.data(), int(samples.size()));
            const double s = seconds(t);
            whisperSeconds[c] = r == 0 ? s : std::min(whisperSeconds[c], s);
        }
    whisper_free(whisper);
    report("whisper", "audio seconds per second", whisperSeconds, whisperChosen, double(samples.size()) / 16000.0);

    constexpr int kTokens = 32;
    std::map<int, double> llamaSeconds;
    Chosen llamaChosen;
    for (int r = 0; r < repeats; ++r)
        for (int c : counts) {
            setThreads(c, c);
            if (c == 0)
                llamaChosen.add(EngineThreads::llamaThreads());
            auto llama = LlamaContext::createContext(data("bench-random-llama.gguf"));
            llama->startCompletion(QStringLiteral("count 0"));
            const int32_t first = llama->nCur();
            const auto t = std::chrono::steady_clock::now();
            while (llama->nCur() < llama->nLen() && llama->nCur() - first < kTokens)
                llama->completionStep();
            const double s = seconds(t) * double(kTokens) / double(std::max(1, llama->nCur() - first));
            llamaSeconds[c] = r == 0 ? s : std::min(llamaSeconds[c], s);
        }
    report("llama decode", "tokens per second", llamaSeconds, llamaChosen, double(kTokens));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    int threads = 4;
    int repeats = 2;
    int load = 0;
    bool sweepOnly = false;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sweep-only") == 0)
            sweepOnly = true;
        else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc)
            load = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc)
            for (const QString& c : QString::fromLatin1(argv[++i]).split(QLatin1Char(',')))
                counts.push_back(std::max(1, c.toInt()));
        else
            threads = std::atoi(argv[i]);
    }
    whisper_log_set([](wsp_ggml_log_level, const char*, void*) {}, nullptr);
    llama_log_set([](lm_ggml_log_level, const char*, void*) {}, nullptr);
    if (sweepOnly) {
        sweep(repeats, counts, load);
        return 0;
    }
    setThreads(threads, threads);

    const std::vector<float> samples = readWavSamples(data("speech_60s.wav"));
    const double audio = double(samples.size()) / 16000.0;
    std::printf("threads: %d, audio: %.1f s\n", threads, audio);

    const QString model = data("ggml-base-random.bin");
    auto t = std::chrono::steady_clock::now();
    auto ours = WhisperContext::createContext(model);
    const double oursLoad = seconds(t);

    t = std::chrono::steady_clock::now();
    ours->fullTranscribe(samples, QString(), QStringLiteral("en"), false, false);
    const size_t segments = ours->getTranscription(false).segments.size();
    const double oursRun = seconds(t);

    t = std::chrono::steady_clock::now();
    whisper_context* direct
        = whisper_init_from_file_with_params(model.toUtf8().constData(), whisper_context_default_params());
    const double directLoad = seconds(t);
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads;
    p.print_progress = false;
    p.initial_prompt = "";
    p.language = "en";
    t = std::chrono::steady_clock::now();
    whisper_reset_timings(direct);
    whisper_full(direct, p, samples.data(), int(samples.size()));
    const int directSegments = whisper_full_n_segments(direct);
    const double directRun = seconds(t);
    whisper_free(direct);

    std::printf("whisper base-size load: binding %.3f s, direct %.3f s\n", oursLoad, directLoad);
    std::printf(
        "whisper transcription: binding %.3f s (RTF %.3f, %zu segments), direct %.3f s (RTF %.3f, %d segments)\n",
        oursRun, oursRun / audio, segments, directRun, directRun / audio, directSegments);
    std::printf("binding overhead: %+.2f %%\n", (oursRun - directRun) / directRun * 100.0);

    const QString gguf = data("tiny-random-llama.gguf");
    auto greedy = LlamaContext::createContext(gguf);
    greedy->startCompletion(QStringLiteral("count 0"));
    const int32_t start = greedy->nCur();
    t = std::chrono::steady_clock::now();
    while (greedy->nCur() < greedy->nLen())
        greedy->completionStep();
    const double greedyRun = seconds(t);
    std::printf("greedy context: %d tokens, %.0f tokens/s\n", greedy->nCur() - start,
                (greedy->nCur() - start) / greedyRun);

    LoftLLM::Options o;
    o.path = gguf;
    o.seed = 1;
    o.maxTokenCount = 4096;
    LoftLLM sampling(o);
    int pieces = 0;
    t = std::chrono::steady_clock::now();
    sampling.generate(
        QStringLiteral("#"), [&](const QString&, const QString&) { ++pieces; }, nullptr);
    const double samplingRun = seconds(t);
    std::printf("sampling runtime: %d tokens, %.0f tokens/s\n", pieces, pieces / samplingRun);
    sweep(repeats, counts, load);
    return 0;
}
