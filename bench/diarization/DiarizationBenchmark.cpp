// Offline clustering of synthetic embedding sets (two windows per second of audio) and the
// whole offline pipeline on ten minutes of audio with the stand-in models. Each case runs in
// a child process so that its peak memory is its own.
//   bench_diarization [-w workers] [minutes...]   (default: 10 30 60, then the pipeline)
#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/ClusteringStrategy.h"
#include "loftdiarize/pipeline/Diarizer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace loftdiarize;

namespace {
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

Embeddings syntheticEmbeddings(int minutes, int speakers, int dimension)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> normal;
    std::vector<std::vector<float>> centres(static_cast<size_t>(speakers), std::vector<float>(static_cast<size_t>(dimension)));
    for (auto& c : centres)
        for (float& v : c)
            v = normal(rng);
    Embeddings out;
    const int count = minutes * 60 * 2;
    int speaker = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 40 == 0) // a turn every 20 s
            speaker = int(rng() % unsigned(speakers));
        std::vector<float> e = centres[size_t(speaker)];
        for (float& v : e)
            v += 0.6f * normal(rng);
        out.push_back(std::move(e));
    }
    return out;
}

void clusteringCase(int minutes)
{
    const Embeddings e = syntheticEmbeddings(minutes, 4, 192);
    const double before = peakMegabytes();
    auto strategy = makeClusteringStrategy("NMESC");
    const auto start = std::chrono::steady_clock::now();
    const auto labels = strategy->cluster(e);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<int32_t> sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    const auto speakers = std::unique(sorted.begin(), sorted.end()) - sorted.begin();
    std::printf("clustering %3d min: %5zu embeddings  %8.2f s  peak %7.1f MB (inputs %6.1f MB)  %ld speakers\n", minutes,
                e.size(), seconds, peakMegabytes(), before, long(speakers));
}

void pipelineCase()
{
    DiarizerConfig config;
    config.SEGMENTATION_MODEL_PATH = std::string(SAYLOFT_TEST_DATA_DIR) + "/seg_standin.onnx";
    config.EMBEDDING_MODEL_PATH = std::string(SAYLOFT_TEST_DATA_DIR) + "/emb_standin.onnx";
    config.VAD_OR_SEG = "SEG";
    config.EMBEDDING_BATCH_SIZE = 8;
    config.EMBEDDING_WINDOW_LENGTH = 1.0f;
    config.EMBEDDING_OVERLAP_PERIOD = 0.5f;
    std::vector<float> samples(size_t(600 * 16000));
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t turn = i / (16000 * 8);
        const float pitch = turn % 3 == 0 ? 130.0f : (turn % 3 == 1 ? 220.0f : 330.0f);
        const bool pause = (i / 16000) % 8 == 7;
        samples[i] = pause ? 0.0f : 0.2f * std::sin(2.0f * float(M_PI) * pitch * float(i) / 16000.0f) + noise(rng);
    }
    Diarizer diarizer(config);
    const auto start = std::chrono::steady_clock::now();
    const auto segments = diarizer.diarizeSamples(samples);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("pipeline  10 min audio: %zu windows, %zu segments  %8.2f s  peak %7.1f MB\n",
                diarizer.lastEmbeddings().size(), segments.size(), seconds, peakMegabytes());
}

void inChild(void (*run)(int), int argument)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        run(argument);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<int> minutes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-w" && i + 1 < argc)
            setWorkerCount(unsigned(std::atoi(argv[++i])));
        else
            minutes.push_back(std::atoi(argv[i]));
    }
    std::printf("workers: %u\n", workerCount());
    if (minutes.empty())
        minutes = {10, 30, 60};
    for (int m : minutes)
        inChild(clusteringCase, m);
    inChild([](int) { pipelineCase(); }, 0);
    return 0;
}
