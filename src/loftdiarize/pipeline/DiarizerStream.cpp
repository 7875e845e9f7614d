/*
 * Labels speakers in a growing audio stream. push cuts the buffered samples into overlapping
 * chunks, processChunk segments, embeds and clusters each one, and resolveOverlaps folds the
 * segments into one time line. Labelled windows go to history_, which flush clusters again as a
 * whole to build the final time line and the labels that saveSpeaker needs, so flush comes before
 * saveSpeaker. streamTime_ is the start of the buffer in seconds and has to advance by one step
 * whenever a step of samples is dropped.
 */
#include "loftdiarize/pipeline/DiarizerStream.h"

#include "loftdiarize/clustering/SpeakerClustering.h"
#include "loftdiarize/pipeline/Segmentation.h"
#include "loftdiarize/pipeline/SpeakerProfiles.h"
#include "loftdiarize/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace loftdiarize {

DiarizerStream::DiarizerStream(const DiarizerConfig& config, int32_t maxSpeakers, float chunkSeconds, float stepSeconds)
    : DiarizerStream(config, maxSpeakers, chunkSeconds, stepSeconds,
                     std::make_unique<SegmentModel>(config.SEGMENTATION_MODEL_PATH),
                     std::make_unique<EmbeddingModel>(config.EMBEDDING_MODEL_PATH))
{
}

DiarizerStream::DiarizerStream(const DiarizerConfig& config, int32_t maxSpeakers, float chunkSeconds, float stepSeconds,
                               std::unique_ptr<SegmentModel> segmentModel,
                               std::unique_ptr<EmbeddingModel> embeddingModel)
    : sampleRate_(config.SAMPLE_RATE)
    , chunkSeconds_(chunkSeconds)
    , stepSeconds_(stepSeconds)
    , maxSpeakers_(maxSpeakers)
    , chunkSamples_(size_t(chunkSeconds * float(config.SAMPLE_RATE)))
    , stepSamples_(size_t(stepSeconds * float(config.SAMPLE_RATE)))
    , profilesDir_(config.SPEAKER_PROFILES_DIR)
    , embeddingModel_(std::move(embeddingModel))
    , segmentModel_(std::move(segmentModel))
    , minSpeakerProfileHits_(config.MIN_SPEAKER_PROFILE_HITS)
    , embeddingBatchSize_(config.EMBEDDING_BATCH_SIZE)
    , windowLength_(config.EMBEDDING_WINDOW_LENGTH)
    , overlap_(config.EMBEDDING_OVERLAP_PERIOD)
{
    // A zero step would never shrink the buffer and a zero chunk would keep the loop condition in
    // push true even on an empty buffer, so neither loop could end properly.
    if (chunkSamples_ == 0 || stepSamples_ == 0)
        throw std::invalid_argument("Chunk and step must each hold at least one sample");
    // Takes the model from the member, because the constructor parameter has been moved from and
    // is null by now.
    processor_ = std::make_unique<RecordingProcessor>(*embeddingModel_, embeddingBatchSize_, sampleRate_, windowLength_,
                                                      overlap_, 0.255f);
    onlineClusterer_
        = std::make_unique<OnlineClusterer>(8, 0.25f, 80.0f, -1.0f, 10, kHistorySize, 150, 3, 15, 5, 50, 3);
    buffer_.reserve(chunkSamples_);
}

// Returns segments in stream time but windows still relative to the chunk, since push adds the
// chunk start itself. A chunk without embeddings returns early with no labels and leaves the
// accumulated sequence as it was.
StreamChunk DiarizerStream::processChunk(const std::vector<float>& chunk)
{
    ++chunksProcessed_;
    StreamChunk result;
    try {
        const std::vector<timestamp_t> seconds = segmentSpeechWithModel(chunk, *segmentModel_);
        std::vector<timestamp_t> regions;
        for (const timestamp_t& r : seconds)
            regions.emplace_back(std::trunc(r.start * double(sampleRate_)), std::trunc(double(sampleRate_) * r.end));
        RecordingEmbeddings embedded = processor_->processRecording(chunk, regions);
        result.embeddings = embedded.embeddings;
        result.windows = embedded.windows;
        if (embedded.embeddings.empty() || embedded.windows.empty())
            return result;

        // The stream's sequence so far plus this chunk, with global indexes.
        std::vector<std::vector<float>> sequence = labelledEmbeddings_;
        std::vector<int32_t> indexes = labelledIndexes_;
        // Works on copies, so an exception further down leaves the members unchanged. Indexes
        // continue the stream's count: with 40 windows labelled so far, three new ones get 40, 41
        // and 42.
        for (size_t i = 0; i < embedded.embeddings.size(); ++i) {
            sequence.push_back(embedded.embeddings[i]);
            indexes.push_back(labelledCount_ + int32_t(i));
        }
        const std::vector<int32_t> all
            = onlineClusterer_->clusterStep(toEigenMatrix(sequence), indexes, labelledCount_);
        const size_t n = embedded.embeddings.size();
        if (all.size() < n)
            throw std::runtime_error("Online clustering returned fewer labels than windows");
        // The clusterer is given the whole kept sequence, and this chunk's windows were appended
        // last, so the last n labels are theirs.
        const std::vector<int32_t> labels(all.end() - std::ptrdiff_t(n), all.end());

        // Moves the windows from chunk to stream positions: at stream time 2.5 and 16000 samples
        // per second, 8000 to 32000 becomes 48000 to 72000.
        std::vector<EmbeddingWindow> shifted;
        for (const EmbeddingWindow& w : embedded.windows)
            shifted.push_back({int32_t(float(sampleRate_) * streamTime_ + float(w.start)),
                               int32_t(float(sampleRate_) * streamTime_ + float(w.end))});
        result.segments
            = mergeSameSpeakerSegments(segmentsToSeconds(labelSegments(labels, shifted), float(sampleRate_)), 0.5f);
        result.labels = labels;

        // Only a chunk that succeeded joins the sequence.
        labelledEmbeddings_ = std::move(sequence);
        labelledIndexes_ = std::move(indexes);
        labelledCount_ += int32_t(n);
        if (onlineClusterer_->onlineMode()) {
            // Rows well before the clusterer's buffer start are no longer read; enough are kept that
            // the next step still exceeds the history and current buffers and stays in reduction mode.
            const int32_t keepFrom = std::max(0, onlineClusterer_->bufferStart() - kHistorySize - 1);
            size_t drop = 0;
            while (drop < labelledIndexes_.size() && labelledIndexes_[drop] < keepFrom)
                ++drop;
            labelledEmbeddings_.erase(labelledEmbeddings_.begin(), labelledEmbeddings_.begin() + std::ptrdiff_t(drop));
            labelledIndexes_.erase(labelledIndexes_.begin(), labelledIndexes_.begin() + std::ptrdiff_t(drop));
        }
    } catch (const std::exception& e) {
        log(LOFTDIARIZE_LOG_ERROR, "Error processing buffer: %s", e.what());
        // A failed chunk contributes nothing to the time line or the accumulators.
        return StreamChunk{};
    }
    return result;
}

// Adds up, per label, the time its segments spend inside the range. With "1" at 0 to 2 and "2" at
// 1 to 4, the range 0 to 4 gives 2 against 3, so "2" wins. "Unknown" comes back when no labelled
// segment overlaps the range.
std::string DiarizerStream::dominantLabel(const std::deque<SpeakerSegment>& queue, float from, float to)
{
    std::map<std::string, float> totals;
    for (const SpeakerSegment& s : queue)
        if (!s.label.empty() && s.start < to && s.end > from)
            totals[s.label] += std::min(s.end, to) - std::max(s.start, from);
    std::string best = "Unknown";
    float bestTotal = -1.0f;
    for (const auto& [label, total] : totals) // byte order: the first of equal totals wins
        if (total > bestTotal) {
            best = label;
            bestTotal = total;
        }
    return best;
}

// Sweeps the segments by start time and holds one open segment, current, which each next one
// extends, cuts or closes. Dominance is measured on the untouched queue, not on the pieces already
// cut.
std::vector<SpeakerSegment> DiarizerStream::resolveOverlaps(const std::deque<SpeakerSegment>& queue) const
{
    std::vector<SpeakerSegment> sorted(queue.begin(), queue.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpeakerSegment& a, const SpeakerSegment& b) { return a.start < b.start; });
    std::erase_if(sorted, [](const SpeakerSegment& s) { return !(s.end > s.start) || s.label.empty(); });
    std::vector<SpeakerSegment> out;
    if (sorted.empty())
        return out;
    SpeakerSegment current = sorted.front();
    for (size_t i = 1; i < sorted.size(); ++i) {
        const SpeakerSegment& s = sorted[i];
        if (s.start <= current.end) {
            const std::string dominant = dominantLabel(queue, current.start, s.end);
            // Example: "0" at 0 to 2 and "1" at 1 to 3 tie with 2 seconds each, so "0" wins; it is
            // closed at 2 and "1" goes on from 2 to 3.
            if (dominant == current.label && s.label != current.label && s.end > current.end) {
                // Only the stretch both claim is contested; what lies beyond the current
                // segment is s's alone and keeps its label.
                out.push_back(current);
                current = {current.end, s.end, s.label};
            } else if (dominant == current.label) {
                current.end = std::max(current.end, s.end);
            } else {
                // The newcomer's side dominates, so current is cut where s starts: "0" at 0 to 2
                // and "1" at 1 to 5 become 0 to 1 and 1 to 5. Equal starts leave an empty piece
                // here, which the erase after the loop removes.
                out.push_back({current.start, s.start, current.label});
                current = {s.start, std::max(current.end, s.end), dominant};
            }
        } else {
            out.push_back(current);
            current = s;
        }
    }
    out.push_back(current);
    std::erase_if(out, [](const SpeakerSegment& s) { return !(s.end > s.start); });
    // Until push has recorded its first windows there is nothing to identify speakers by, and the
    // labels go out as they are. push stores the result in output_, so labels set here take part
    // in the next round.
    if (!history_.empty()) {
        std::vector<std::vector<float>> embeddings;
        std::vector<int32_t> labels;
        for (const auto& entry : history_) {
            embeddings.push_back(entry.embedding);
            labels.push_back(entry.label);
        }
        out = identifySpeakers(out, embeddings, labels, minSpeakerProfileHits_, profilesDir_);
    }
    return out;
}

// Returns the whole time line so far, not just what is new. With 5 second chunks, 1 second steps
// and 16000 samples per second, pushing 6 seconds into an empty buffer runs two chunks and leaves
// 64000 samples.
std::vector<SpeakerSegment> DiarizerStream::push(const std::vector<float>& samples)
{
    buffer_.insert(buffer_.end(), samples.begin(), samples.end());
    struct Pending {
        std::vector<float> embedding;
        EmbeddingWindow window;
        int32_t label;
        float chunkStart;
    };
    std::vector<Pending> pending;
    std::vector<float> chunk;
    while (buffer_.size() >= chunkSamples_) {
        chunk.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(chunkSamples_));
        const float chunkStart = streamTime_;
        StreamChunk result = processChunk(chunk);
        for (size_t i = 0; i < result.labels.size() && i < result.windows.size() && i < result.embeddings.size(); ++i)
            pending.push_back({result.embeddings[i], result.windows[i], result.labels[i], chunkStart});
        for (auto& s : result.segments)
            output_.push_back(s);
        const auto resolved = resolveOverlaps(output_);
        output_.assign(resolved.begin(), resolved.end());
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(stepSamples_));
        streamTime_ += stepSeconds_;
        // Windows move to history_ after the first step and then periodically: with 5 second
        // chunks and 1 second steps, at stream times 1, 6, 12 and so on. Each window carries its
        // own chunkStart because streamTime_ has already moved on.
        if (streamTime_ == stepSeconds_ || std::fmod(streamTime_, chunkSeconds_ + stepSeconds_) < stepSeconds_) {
            for (const Pending& p : pending)
                history_.push_back({float(p.window.start) / float(sampleRate_) + p.chunkStart,
                                    float(p.window.end) / float(sampleRate_) + p.chunkStart, p.embedding,
                                    std::to_string(p.label), p.label});
            pending.clear();
        }
    }
    return std::vector<SpeakerSegment>(output_.begin(), output_.end());
}

std::vector<SpeakerSegment> DiarizerStream::flush()
{
    std::vector<float> chunk;
    while (buffer_.size() >= chunkSamples_) {
        chunk.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(chunkSamples_));
        processChunk(chunk);
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(stepSamples_));
        streamTime_ += stepSeconds_;
    }
    if (!buffer_.empty()) {
        chunk = buffer_;
        chunk.resize(chunkSamples_, 0.0f);
        processChunk(chunk);
    }
    finalEmbeddings_.clear();
    std::vector<int32_t> online;
    for (const auto& entry : history_) {
        finalEmbeddings_.push_back(entry.embedding);
        online.push_back(entry.label);
    }
    const SpeakerClustering clustering{6, 512, true, true, true};
    std::vector<int32_t> labels
        = clustering.cluster(toEigenMatrix(finalEmbeddings_), maxSpeakers_, 30, 80, 0.25f, -1.0f, true, 1);
    // A re-clustering that does not label every window (one window, for instance) keeps the online labels.
    finalLabels_ = labels.size() == history_.size() ? labels : online;
    // finalLabels_ has one label per history entry whichever list was chosen, so indexing it is in
    // range. Overlapping windows of one speaker are joined by resolveOverlaps: 0 to 1.5 and 0.75
    // to 2.25 become 0 to 2.25.
    std::deque<SpeakerSegment> segments;
    for (size_t i = 0; i < history_.size(); ++i)
        segments.push_back({history_[i].start, history_[i].end, std::to_string(finalLabels_[i])});
    return resolveOverlaps(segments);
}

// Uses the labels of the last flush, whose cluster numbers can differ from those push returned.
// Before any flush both lists are empty.
void DiarizerStream::saveSpeaker(int32_t cluster, const std::string& name)
{
    saveSpeakerProfile(profilesDir_, finalEmbeddings_, finalLabels_, cluster, name);
}

} // namespace loftdiarize
