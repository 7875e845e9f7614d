/*
 * Turns the speech regions of a recording into embedding vectors. Features are computed per region
 * and normalized together, then the regions are cut into overlapping windows whose frames go to
 * the model in batches on a thread pool. The region features must be complete before the first
 * batch is queued, because worker tasks read them without a lock. Results are collected in the
 * order the batches were sent, so the output follows window order whichever task finishes first.
 */
#include "loftdiarize/pipeline/RecordingProcessor.h"

#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/ThreadPool.h"
#include "loftdiarize/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>

namespace loftdiarize {

RecordingProcessor::RecordingProcessor(const EmbeddingModel& model, int batchSize, int sampleRate, float windowLength,
                                       float overlap, float minRegionLength)
    : model_(model)
    , sampleRate_(sampleRate)
    , windowLength_(windowLength)
    , overlap_(overlap)
    , batchSize_(std::max(1, batchSize))
    , minRegionLength_(minRegionLength)
{
}

// Ten windows with a batch size of 4 give chunks of 4, 4 and 2. A batch size below 1 counts as 1,
// and an empty list gives no chunks.
std::vector<std::vector<EmbeddingWindow>> RecordingProcessor::splitWindows(const std::vector<EmbeddingWindow>& pending,
                                                                           int batchSize)
{
    std::vector<std::vector<EmbeddingWindow>> chunks;
    const size_t size = size_t(std::max(1, batchSize));
    for (size_t k = 0; k * size < pending.size(); ++k)
        chunks.emplace_back(pending.begin() + std::ptrdiff_t(k * size),
                            pending.begin() + std::ptrdiff_t(std::min((k + 1) * size, pending.size())));
    return chunks;
}

// Cuts the region into equal pieces, computes their features in one call and joins the frames in
// piece order. The range must lie inside samples; an end before start counts as empty.
FeatureMatrix RecordingProcessor::computeRegionFeatures(const std::vector<float>& samples, int32_t start, int32_t end)
{
    const size_t n = size_t(std::max(0, end - start));
    const size_t pieces = size_t(kFeaturePieces);
    // Rounding up makes the pieces cover the whole region, so the last ones may be short or empty.
    // For n = 20, c is 3: six pieces hold 3 samples, the seventh holds 2 and the eighth starts at
    // 21 and stays empty.
    const size_t c = size_t(std::ceil(float(n) / float(pieces)));
    std::vector<std::vector<float>> waveforms(pieces);
    for (size_t i = 0; i < pieces; ++i) {
        const size_t from = i * c;
        if (from >= n)
            continue;
        const size_t to = std::min((i + 1) * c, n);
        waveforms[i].assign(samples.begin() + std::ptrdiff_t(size_t(start) + from),
                            samples.begin() + std::ptrdiff_t(size_t(start) + to));
    }
    FeatureMatrix frames;
    for (auto& piece : computeFbankBatches(waveforms, false, 16000, 80, 25, 10))
        for (auto& frame : piece)
            frames.push_back(std::move(frame));
    return frames;
}

// Collects the stored frames of each region the window overlaps; touching ends do not count as
// overlap. Frame indexes are relative to the region, 160 samples apart. For a region from 16000 to
// 48000 and a window from 17600 to 33600, first is 1600 / 160 = 10 and last is 17999 / 160 = 112,
// so frames 10 to 111 are copied, if the region has that many.
FeatureMatrix RecordingProcessor::windowFeatures(const EmbeddingWindow& window) const
{
    FeatureMatrix frames;
    for (const RegionFeatures& region : regions_) {
        if (!(region.end > window.start && region.start < window.end))
            continue;
        const int64_t first = (int64_t(std::max(window.start, region.start)) - region.start) / 160;
        int64_t last = (int64_t(std::min(window.end, region.end)) - region.start + 399) / 160;
        // The added 399 can carry the index past the region's stored frames near its end.
        last = std::min<int64_t>(last, int64_t(region.features.size()));
        for (int64_t f = first; f < last; ++f)
            frames.push_back(region.features[size_t(f)]);
    }
    return frames;
}

// Replaces the region features and batch sizes of the previous call, so one object can serve only
// one call at a time.
RecordingEmbeddings RecordingProcessor::processRecording(const std::vector<float>& samples,
                                                         const std::vector<timestamp_t>& speechRegions)
{
    const int32_t windowSamples = int32_t(float(sampleRate_) * windowLength_);
    const int32_t stepSamples = windowSamples - int32_t(float(sampleRate_) * overlap_);
    // A step below one sample would keep the window loop from advancing.
    if (windowSamples < 1 || stepSamples < 1)
        throw std::invalid_argument("EMBEDDING_OVERLAP_PERIOD must be shorter than EMBEDDING_WINDOW_LENGTH");
    const float minSamples = float(sampleRate_) * minRegionLength_;
    regions_.clear();
    batchSizes_.clear();

    // Region bounds in samples, kept inside the recording.
    const double limit = double(samples.size());
    std::vector<std::pair<int32_t, int32_t>> bounds;
    for (const timestamp_t& region : speechRegions) {
        const double s = std::clamp(std::trunc(region.start), 0.0, limit);
        const double e = std::clamp(std::trunc(region.end), 0.0, limit);
        bounds.emplace_back(int32_t(s), int32_t(e));
    }
    // Used for both the features and the windows, so the two passes agree on which regions count.
    // A region of exactly the minimum length is kept.
    auto kept = [&](const std::pair<int32_t, int32_t>& b) { return !(minSamples > float(b.second - b.first)); };

    for (const auto& b : bounds)
        if (kept(b))
            regions_.push_back({b.first, b.second, computeRegionFeatures(samples, b.first, b.second)});

    // The frames of the kept regions are normalized as one matrix and then moved back in the same
    // order. The write-back relies on the number and order of frames staying unchanged.
    FeatureMatrix all;
    for (const auto& region : regions_)
        all.insert(all.end(), region.features.begin(), region.features.end());
    meanNormalize(all);
    size_t next = 0;
    for (auto& region : regions_)
        for (auto& frame : region.features)
            frame = std::move(all[next++]);

    // windowIndexes[i] names the window that embeddings[i] belongs to, since windows without
    // frames are skipped and positions in the batch shift.
    struct BatchResult {
        std::vector<std::vector<float>> embeddings;
        std::vector<size_t> windowIndexes;
    };
    ThreadPool pool(workerCount());
    std::vector<std::future<BatchResult>> futures;
    std::vector<EmbeddingWindow> windows;
    std::vector<size_t> pending;
    // Sends everything pending, including a short final batch: 70 windows with a batch size of 32
    // go out as 32, 32 and 6. Each task gets its own copy of its windows, because the windows
    // vector may reallocate while the task runs.
    auto send = [&] {
        for (size_t k = 0; k * size_t(batchSize_) < pending.size(); ++k) {
            const size_t from = k * size_t(batchSize_);
            const size_t to = std::min(pending.size(), from + size_t(batchSize_));
            std::vector<size_t> chunk(pending.begin() + std::ptrdiff_t(from), pending.begin() + std::ptrdiff_t(to));
            std::vector<EmbeddingWindow> chunkWindows;
            for (size_t index : chunk)
                chunkWindows.push_back(windows[index]);
            batchSizes_.push_back(chunk.size());
            futures.push_back(pool.enqueue([this, chunk = std::move(chunk), chunkWindows = std::move(chunkWindows)] {
                BatchResult result;
                std::vector<FeatureMatrix> batch;
                for (size_t i = 0; i < chunkWindows.size(); ++i) {
                    FeatureMatrix frames = windowFeatures(chunkWindows[i]);
                    if (frames.empty())
                        continue;
                    batch.push_back(std::move(frames));
                    result.windowIndexes.push_back(chunk[i]);
                }
                if (batch.empty()) {
                    log(LOFTDIARIZE_LOG_WARNING, "No features found for batch");
                    return result;
                }
                result.embeddings = model_.embed(batch);
                return result;
            }));
        }
        pending.clear();
    };
    for (size_t r = 0; r < bounds.size(); ++r) {
        const auto [s, e] = bounds[r];
        const bool last = r + 1 == bounds.size();
        if (kept(bounds[r])) {
            const int32_t length = e - s;
            int32_t u = 0;
            // With 24000-sample windows, a step of 12000 and a region of 40000, full windows start
            // at 0 and 12000. The rest from 24000 on, 16000 samples, becomes a shorter window
            // unless it is below the minimum length.
            for (; u + windowSamples <= length; u += stepSamples) {
                pending.push_back(windows.size());
                windows.push_back({s + u, s + u + windowSamples});
            }
            if (length - u > 0 && !(float(length - u) < minSamples)) {
                pending.push_back(windows.size());
                windows.push_back({s + u, e});
            }
            // Checked once per region, so batches can mix windows of several regions and pending
            // can exceed one batch.
            if (pending.size() >= size_t(batchSize_) || last)
                send();
        }
    }
    // Sends what is left when the last region was too short to reach the check above; with nothing
    // pending it does nothing.
    send();

    RecordingEmbeddings result;
    std::exception_ptr failure;
    // Every future is waited for even after a failure; the first failure in sending order is
    // rethrown and later ones are dropped.
    for (auto& future : futures) {
        try {
            BatchResult batch = future.get();
            for (size_t i = 0; i < batch.windowIndexes.size() && i < batch.embeddings.size(); ++i) {
                result.embeddings.push_back(std::move(batch.embeddings[i]));
                result.windows.push_back(windows[batch.windowIndexes[i]]);
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace loftdiarize
