/*
 * Runs the segmentation model over fixed-length windows of a signal and converts its class scores
 * into per-speaker activity. slide cuts the signal and groups the windows, infer pads each group
 * to a full batch and returns one table of frames by classes for each real window, and Powerset
 * maps classes to sets of speakers. In parallel mode slide calls infer from several pool threads
 * at once, so infer and its overrides must tolerate concurrent calls.
 */
#include "loftdiarize/pipeline/SegmentModel.h"

#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <stdexcept>

namespace loftdiarize {

SegmentModel::SegmentModel(const std::string& modelPath)
{
    Ort::SessionOptions options;
    // slide can run several infer calls side by side on its own pool, so each run stays on a
    // single thread instead of multiplying the thread count.
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    options.SetLogSeverityLevel(3);
    session_ = std::make_shared<Ort::Session>(sharedEnv(), modelPath.c_str(), options);
    inputNames_ = inputNames(*session_);
    outputNames_ = outputNames(*session_);
    // infer feeds the first input and reads the first output, so both must exist.
    if (inputNames_.names.empty() || outputNames_.names.empty())
        throw std::runtime_error("Segmentation model needs an input and an output");
}

// The tensor has batchSize rows whatever the input: for 3 windows, rows 3 to 7 stay zero and only
// 3 results come back. Windows past the eighth are ignored. The first window sets the length;
// shorter ones are padded with zeros and longer ones are cut.
WindowScores SegmentModel::infer(const std::vector<std::vector<float>>& batch) const
{
    if (batch.empty())
        return {};
    const size_t m = batch.front().size();
    const size_t n = std::min(batch.size(), size_t(batchSize));
    std::vector<float> buffer(size_t(batchSize) * m, 0.0f);
    for (size_t k = 0; k < n; ++k)
        std::copy(batch[k].begin(), batch[k].begin() + std::ptrdiff_t(std::min(m, batch[k].size())),
                  buffer.begin() + std::ptrdiff_t(k * m));
    const Ort::MemoryInfo memoryInfo = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::vector<int64_t> shape{batchSize, 1, int64_t(m)};
    // The tensor refers to buffer without copying it, so buffer must stay alive and unchanged
    // until Run returns.
    Ort::Value input
        = Ort::Value::CreateTensor<float>(memoryInfo, buffer.data(), buffer.size(), shape.data(), shape.size());
    auto outputs = session_->Run(Ort::RunOptions{nullptr}, inputNames_.pointers.data(), &input, 1,
                                 outputNames_.pointers.data(), outputNames_.pointers.size());
    const auto outShape = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    if (outShape.size() != 3 || outShape[0] < int64_t(n))
        throw std::runtime_error("Segmentation model output must be [windows, frames, classes]");
    const size_t frames = size_t(outShape[1]);
    const size_t classes = size_t(outShape[2]);
    const float* data = outputs[0].GetTensorData<float>();
    WindowScores result(n, std::vector<std::vector<float>>(frames, std::vector<float>(classes)));
    // The output is one flat row-major array. With 100 frames and 7 classes, window 1, frame 2
    // starts at (100 + 2) * 7 = 714.
    for (size_t w = 0; w < n; ++w)
        for (size_t f = 0; f < frames; ++f)
            std::copy(data + (w * frames + f) * classes, data + (w * frames + f + 1) * classes, result[w][f].begin());
    return result;
}

// Windows are 160000 samples long and start 16000 apart. A signal of 200000 samples gives full
// windows at 0, 16000 and 32000, then a last one from 48000 with 152000 samples and 8000 zeros.
// tail is only ever set to true here, so the caller must initialize it to false.
WindowScores SegmentModel::slide(const std::vector<float>& signal, SlidingWindow& window, bool& tail,
                                 bool parallel) const
{
    const int64_t winSamples = int64_t(std::round(windowDuration * double(sampleRate)));
    const int64_t stepSamples = int64_t(std::round(windowStep * double(sampleRate)));
    const int64_t n = int64_t(signal.size());
    WindowScores output;
    std::unique_ptr<ThreadPool> pool;
    if (parallel)
        pool = std::make_unique<ThreadPool>(workerCount());
    std::vector<std::future<WindowScores>> futures;
    std::vector<std::vector<float>> pending;
    auto flush = [&] {
        if (pending.empty())
            return;
        if (pool) {
            futures.push_back(pool->enqueue([this](std::vector<std::vector<float>> b) { return infer(b); }, pending));
        } else {
            WindowScores scores = infer(pending);
            for (auto& w : scores)
                output.push_back(std::move(w));
        }
        pending.clear();
    };
    int64_t e = 0;
    // The strict comparison leaves a window that ends exactly at the signal's end to the tail
    // branch, so a signal of exactly 160000 samples also reports a tail.
    for (; e + winSamples < n; e += stepSamples) {
        pending.emplace_back(signal.begin() + std::ptrdiff_t(e), signal.begin() + std::ptrdiff_t(e + winSamples));
        if (pending.size() == size_t(batchSize))
            flush();
    }
    // When the loop stops, the remainder is no longer than one window, so the copy fits. A signal
    // of zero or one sample yields no window.
    if (e + 1 < n) {
        std::vector<float> last(size_t(winSamples), 0.0f);
        std::copy(signal.begin() + std::ptrdiff_t(e), signal.end(), last.begin());
        pending.push_back(std::move(last));
        tail = true;
    }
    flush();
    std::exception_ptr failure;
    // Reading the futures in queue order keeps the windows in time order. The first failure is
    // rethrown only after every batch has been waited for.
    for (auto& future : futures) {
        try {
            WindowScores scores = future.get();
            for (auto& w : scores)
                output.push_back(std::move(w));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // Describes the output to later stages: result k covers 10 seconds starting at second k. The
    // sample rate is left as the caller set it.
    window.start = 0.0;
    window.step = windowStep;
    window.duration = windowDuration;
    window.sampleCount = uint64_t(n);
    return output;
}

// Uses Pascal's rule: binomial(4, 2) is binomial(3, 1) + binomial(3, 2) = 3 + 3 = 6.
int64_t binomial(int n, int k)
{
    if (k < 0 || k > n)
        return 0;
    if (k == 0 || k == n)
        return 1;
    return binomial(n - 1, k - 1) + binomial(n - 1, k);
}

// Builds one row of speaker flags per class, smaller sets first. For 3 speakers and sets of at
// most 2 the rows are 000, 001, 010, 100, 011, 101, 110, seven in all. maxSetSize must not exceed
// numClasses, or the flag index below would become negative.
Powerset::Powerset(int numClasses, int maxSetSize)
    : numClasses_(numClasses)
    , maxSetSize_(maxSetSize)
{
    for (int k = 0; k <= maxSetSize; ++k) {
        // Last k flags set, then every next arrangement in increasing lexicographic order.
        std::vector<int> flags(size_t(numClasses), 0);
        for (int i = numClasses - k; i < numClasses; ++i)
            flags[size_t(i)] = 1;
        // The body runs before the test, so k = 0 still adds its single row of zeros, the class
        // with no speaker.
        do {
            std::vector<float> row(size_t(numClasses), 0.0f);
            for (int i = 0; i < numClasses; ++i)
                row[size_t(i)] = flags[size_t(i)] ? 1.0f : 0.0f;
            mapping_.push_back(std::move(row));
        } while (std::next_permutation(flags.begin(), flags.end()));
    }
}

// The class index of a score selects the mapping row; classes beyond the mapping are ignored, and
// a frame without scores stays zero.
WindowScores Powerset::toMultilabel(const WindowScores& scores, bool soft) const
{
    WindowScores result;
    if (scores.empty())
        return result;
    const size_t frames = scores.front().size();
    result.reserve(scores.size());
    for (const auto& window : scores) {
        std::vector<std::vector<float>> activity(frames, std::vector<float>(size_t(numClasses_), 0.0f));
        for (size_t f = 0; f < frames && f < window.size(); ++f) {
            const auto& frame = window[f];
            const size_t classes = std::min(frame.size(), mapping_.size());
            if (classes == 0)
                continue;
            // Soft mode treats scores as logarithms and adds each class's weight to its speakers:
            // weights 0.5 for 001 and 0.25 for 011 give the last speaker 0.75 and the middle one
            // 0.25. Hard mode copies the flags of the best class, the lowest index winning a tie.
            if (soft) {
                for (size_t c = 0; c < classes; ++c) {
                    const float e = std::exp(frame[c]);
                    for (int s = 0; s < numClasses_; ++s)
                        activity[f][size_t(s)] += e * mapping_[c][size_t(s)];
                }
            } else {
                size_t best = 0;
                for (size_t c = 1; c < classes; ++c)
                    if (frame[c] > frame[best])
                        best = c;
                activity[f] = mapping_[best];
            }
        }
        result.push_back(std::move(activity));
    }
    return result;
}

} // namespace loftdiarize
