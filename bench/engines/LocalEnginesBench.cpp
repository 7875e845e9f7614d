// Prints load and transcription times of the whisper.cpp binding against whisper_full
// called directly with the same parameters, and tokens per second of the llama drivers.
//   bench_local_engines [THREADS]
#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <cstdio>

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

QString data(const char* name) { return QStringLiteral(SAYLOFT_TEST_DATA_DIR "/") + QString::fromLatin1(name); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    UserDefaults::shared().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), threads);
    UserDefaults::shared().setValue(QString::fromLatin1(SettingsKey::llamaThreadCount), threads);
    whisper_log_set([](wsp_ggml_log_level, const char*, void*) {}, nullptr);
    llama_log_set([](lm_ggml_log_level, const char*, void*) {}, nullptr);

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
    whisper_context* direct = whisper_init_from_file_with_params(model.toUtf8().constData(), whisper_context_default_params());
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
    std::printf("whisper transcription: binding %.3f s (RTF %.3f, %zu segments), direct %.3f s (RTF %.3f, %d segments)\n",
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
    std::printf("greedy context: %d tokens, %.0f tokens/s\n", greedy->nCur() - start, (greedy->nCur() - start) / greedyRun);

    LoftLLM::Options o;
    o.path = gguf;
    o.seed = 1;
    o.maxTokenCount = 4096;
    LoftLLM sampling(o);
    int pieces = 0;
    t = std::chrono::steady_clock::now();
    sampling.generate(QStringLiteral("#"), [&](const QString&, const QString&) { ++pieces; }, nullptr);
    const double samplingRun = seconds(t);
    std::printf("sampling runtime: %d tokens, %.0f tokens/s\n", pieces, pieces / samplingRun);
    return 0;
}
