// Offline clustering of synthetic embedding sets (two windows per second of audio) and the
// whole offline pipeline on ten minutes of audio with the stand-in models. Each case runs in
// a child process so that its peak memory is its own. Sets of up to an hour are clustered a
// second time through the dense affinity (after the timed run, outside its peak): the share of
// windows whose labels agree under the best one-to-one renaming, and the adjusted Rand index of
// both against the speakers the set was drawn from.
//   bench_diarization [-w workers] [minutes...]   (default: 10 30 60 120 240, then the pipeline)
#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/ClusteringStrategy.h"
#include "loftdiarize/clustering/Hungarian.h"
#include "loftdiarize/pipeline/Diarizer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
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

// Peak address space of the process (VmPeak), in megabytes.
double peakAddressSpaceMegabytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0.0;
    char line[256];
    double kilobytes = 0.0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmPeak: %lf", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes / 1024.0;
}

Embeddings syntheticEmbeddings(int minutes, int speakers, int dimension, std::vector<int32_t>* truth = nullptr)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> normal;
    std::vector<std::vector<float>> centres(static_cast<size_t>(speakers),
                                            std::vector<float>(static_cast<size_t>(dimension)));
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
        if (truth)
            truth->push_back(speaker);
    }
    return out;
}

int32_t labelCount(const std::vector<int32_t>& labels)
{
    return labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
}

Eigen::MatrixXd contingency(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    Eigen::MatrixXd table = Eigen::MatrixXd::Zero(labelCount(a), labelCount(b));
    for (size_t i = 0; i < a.size(); ++i)
        table(a[i], b[i]) += 1.0;
    return table;
}

double adjustedRandIndex(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    const auto pairs = [](double x) { return x * (x - 1.0) / 2.0; };
    const Eigen::MatrixXd table = contingency(a, b);
    double cells = 0.0, rows = 0.0, cols = 0.0;
    for (Eigen::Index i = 0; i < table.rows(); ++i)
        for (Eigen::Index j = 0; j < table.cols(); ++j)
            cells += pairs(table(i, j));
    for (Eigen::Index i = 0; i < table.rows(); ++i)
        rows += pairs(table.row(i).sum());
    for (Eigen::Index j = 0; j < table.cols(); ++j)
        cols += pairs(table.col(j).sum());
    const double expected = rows * cols / pairs(double(a.size()));
    const double maximum = 0.5 * (rows + cols);
    return maximum == expected ? 1.0 : (cells - expected) / (maximum - expected);
}

// Share of windows with the same label once b's labels are renamed to match a's best.
double agreement(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    const Eigen::MatrixXd table = contingency(a, b);
    const auto [rows, cols] = linearSumAssignment(Matrix((-table).cast<float>()), 1000);
    double same = 0.0;
    for (size_t i = 0; i < rows.size(); ++i)
        same += table(rows[i], cols[i]);
    return same / double(a.size());
}

void clusteringCase(int minutes)
{
    std::vector<int32_t> truth;
    const Embeddings e = syntheticEmbeddings(minutes, 4, 192, &truth);
    const double before = peakMegabytes();
    auto strategy = makeClusteringStrategy("NMESC");
    const auto start = std::chrono::steady_clock::now();
    const auto labels = strategy->cluster(e);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = peakMegabytes();
    std::printf("clustering %3d min: %5zu embeddings  %8.2f s  peak %7.1f MB (inputs %6.1f MB, address space %7.1f MB)"
                "  %d speakers  ARI %.4f\n",
                minutes, e.size(), seconds, peak, before, peakAddressSpaceMegabytes(), labelCount(labels),
                adjustedRandIndex(truth, labels));
    std::fflush(stdout);
    if (minutes > 60)
        return;
    // The same parameters as the "NMESC" strategy, with the whole affinity held dense.
    SpeakerClustering dense{6, 512, true, true, true};
    dense.denseRows = std::numeric_limits<int32_t>::max();
    const auto reference = dense.cluster(toEigenMatrix(e), 8, 30, 80, 0.25f, -1.0f, true, 1);
    std::printf("           dense path: agreement %6.2f %%  ARI %.4f\n", 100.0 * agreement(reference, labels),
                adjustedRandIndex(truth, reference));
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
        minutes = {10, 30, 60, 120, 240};
    for (int m : minutes)
        inChild(clusteringCase, m);
    inChild([](int) { pipelineCase(); }, 0);
    return 0;
}
