/*
 * Labels a growing stream of embeddings by speaker, one clusterStep call at a time, while bounding
 * how many rows are clustered. As long as the rows fit into historySize_ + currentN_, all of them
 * are clustered. Beyond that, older rows are merged into a history of historySize_ rows, which is
 * clustered together with the newest ones. The speaker count comes from an eigengap estimate
 * smoothed by votes over recent steps, and the new labels are matched to the earlier ones. The
 * steps share the history, fullLabels_ and bufferStart_, so calls must follow the order of the
 * stream.
 */
#include "loftdiarize/clustering/OnlineClusterer.h"

#include "loftdiarize/Execution.h"
#include "loftdiarize/clustering/LabelMatching.h"
#include "loftdiarize/clustering/LaplacianClustering.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace loftdiarize {

// The two values raised to at least 1 are used as divisors later. minPerCluster_ rounds down so
// that the guaranteed rows of maxSpeakers speakers fit into the history: 100 rows for 8 speakers
// give 12 each, 96 in total.
OnlineClusterer::OnlineClusterer(int32_t maxSpeakers, float maxPRatio, float enhancedLimit, float fixedThreshold,
                                 int32_t sparseVolume, int32_t historySize, int32_t currentN, int32_t countWindow,
                                 int32_t framesPerSpeaker, int32_t pRefreshInterval, int32_t pRefreshLimit,
                                 int32_t pWindow)
    : maxSpeakers_(maxSpeakers)
    , maxPRatio_(maxPRatio)
    , enhancedLimit_(enhancedLimit)
    , fixedThreshold_(fixedThreshold)
    , sparseVolume_(sparseVolume)
    , historySize_(historySize)
    , currentN_(currentN)
    , countWindow_(countWindow)
    , framesPerSpeaker_(std::max(1, framesPerSpeaker))
    , pRefreshInterval_(std::max(1, pRefreshInterval))
    , pRefreshLimit_(pRefreshLimit)
    , pWindow_(pWindow)
    , minPerCluster_(maxSpeakers > 0 ? historySize / maxSpeakers : 0)
{
}

// embeddingsToCluster must run first, because it sets onlineMode_ and, in online mode, the
// bufferStart_ that matchLabels reads. A single row gets label 0 without building a graph.
// `addNew` is false when the step brought no new segments, and the stored labels then stay as they
// are.
std::vector<int32_t> OnlineClusterer::clusterStep(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes,
                                                  int32_t frameIndex)
{
    auto [m, addNew] = embeddingsToCluster(embeddings, segmentIndexes);
    std::vector<int32_t> labels;
    if (m.rows() == 1) {
        labels = {0};
    } else {
        const Matrix affinity = cosineAffinityMatrix(m);
        auto [k, graph] = estimateSpeakerCount(affinity, frameIndex, m.rows());
        if (graph.rows() != graph.cols())
            throw std::invalid_argument("The affinity matrix is not a square matrix.");
        // One trial with threshold 0: the squared centre shift is never below 0, so k-means runs
        // its full number of rounds.
        labels = spectralClustering(SpectralParams{k, 0, 1}, graph);
    }
    return matchLabels(labels, addNew);
}

// With historySize_ 6 and currentN_ 4, up to 10 rows are clustered as they are and an eleventh
// switches to the reduced history. That switch needs labels from an earlier step, because merging
// works within one speaker, so a first call that is already too large throws.
std::pair<Matrix, bool> OnlineClusterer::embeddingsToCluster(const Matrix& embeddings,
                                                             const std::vector<int32_t>& segmentIndexes)
{
    const int32_t margin = int32_t(embeddings.rows()) - (historySize_ + currentN_);
    if (fullLabels_.empty() && margin > 0)
        throw std::runtime_error(
            "The number of incoming embedding vectors is larger than the total processing buffer size. Please either "
            "(1) increase the history and current buffer size (2) or use longer segment lengths to reduce number of "
            "segments.");
    if (margin > 0) {
        onlineMode_ = true;
        return reduceHistory(embeddings, segmentIndexes);
    }
    onlineMode_ = false;
    return {embeddings, true};
}

// The elapsed frames limit the count early on: with framesPerSpeaker_ 10, frame 25 allows at most
// 25 / 10 + 1 = 3 speakers, whatever the votes say.
std::pair<int32_t, Matrix> OnlineClusterer::estimateSpeakerCount(const Matrix& affinity, int32_t frameIndex,
                                                                 Eigen::Index rows)
{
    const auto [p, c] = eigengapEstimate(affinity, frameIndex);
    Matrix graph = affinityGraph(affinity, p);
    const int32_t v = voteSpeakerCount(c);
    int32_t k = std::min(frameIndex / framesPerSpeaker_ + 1, v);
    // The votes may remember counts of larger earlier steps; never ask for more clusters than rows.
    k = std::clamp<int32_t>(k, 1, int32_t(std::max<Eigen::Index>(rows, 1)));
    return {k, std::move(graph)};
}

// The costly search for p runs only when no vote exists or a refresh is due; other steps reuse the
// stored votes. With an interval of 10, going from frame 18 to 23 passes a multiple (2 > 1) and
// searches again, while going from 18 to 19 does not. The count is then scored on the current
// affinity in every step.
std::pair<int32_t, int32_t> OnlineClusterer::eigengapEstimate(const Matrix& affinity, int32_t frameIndex)
{
    const int32_t rows = int32_t(affinity.rows());
    NMESC search(affinity, maxSpeakers_, maxPRatio_, true, 256, true, sparseVolume_, fixedThreshold_, false, true,
                 workerCount());
    // Frame indexes advance by a whole chunk's windows per step, so a step also searches when it
    // has passed a multiple of the interval since the previous step, not only when it starts on one.
    const bool due = frameIndex < pRefreshLimit_
        && (frameIndex % pRefreshInterval_ == 0
            || (previousFrame_ >= 0 && frameIndex / pRefreshInterval_ > previousFrame_ / pRefreshInterval_));
    // Must come after `due` is computed, which compares this frame with the previous one.
    previousFrame_ = frameIndex;
    if (pVotes_.empty() || due) {
        if (!searched_) { // the seed only stands in until a search has run
            pVotes_.clear();
            pVoteRows_.clear();
            searched_ = true;
        }
        pVotes_.push_back(search.estimate().second);
        pVoteRows_.push_back(rows);
        // Both lists drop their oldest entry together, since entry i of pVoteRows_ is the matrix
        // size on which vote i was found.
        if (int32_t(pVotes_.size()) > pWindow_) {
            pVotes_.erase(pVotes_.begin());
            pVoteRows_.erase(pVoteRows_.begin());
        }
    }
    const int32_t p = connectedNeighbourCount(affinity, modeOf(scaledPVotes(rows)));
    const int32_t c = search.scorePValue(p).second;
    return {p, c};
}

std::vector<int32_t> OnlineClusterer::scaledPVotes(int32_t rows) const
{
    // A neighbour count found on a smaller matrix stands for the same share of its rows.
    const int32_t largest = std::max(kMinP, int32_t(std::floor(maxPRatio_ * float(rows))));
    std::vector<int32_t> out;
    for (size_t i = 0; i < pVotes_.size(); ++i) {
        const int32_t found = i < pVoteRows_.size() ? pVoteRows_[i] : 0;
        int32_t p = pVotes_[i];
        if (found > 0 && found != rows)
            p = int32_t(std::lround(double(p) * double(rows) / double(found)));
        // A vote of 8 found on 100 rows counts as 16 on 200. `largest` is never below kMinP, which
        // keeps the bounds in the order std::clamp requires.
        out.push_back(std::clamp(p, kMinP, largest));
    }
    return out;
}

// Raises p one at a time until the graph is connected. The search stops at rows - 1, and that
// value is returned without a further check.
int32_t OnlineClusterer::connectedNeighbourCount(const Matrix& affinity, int32_t p)
{
    // A graph that falls apart into pieces makes the eigengap count its pieces, not its speakers.
    const int32_t rows = int32_t(affinity.rows());
    while (p < rows - 1 && !isFullyConnected(affinityGraph(affinity, p)))
        ++p;
    return p;
}

// Returns the most frequent count among the last countWindow_ votes. On a tie the smaller count
// wins, because max_element returns the first maximum: votes {2,3,3,2} give 2. Negative counts
// become 0 since the histogram uses them as indexes.
int32_t OnlineClusterer::voteSpeakerCount(int32_t count)
{
    countVotes_.push_back(std::max(count, 0));
    if (int32_t(countVotes_.size()) > countWindow_)
        countVotes_.erase(countVotes_.begin());
    const std::vector<int32_t> histogram = labelHistogram(countVotes_);
    return int32_t(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

// Online, the clustered rows are the history followed by the current buffer, so `old` is built in
// the same order and stitchLabels can compare position by position. Only the labels from
// bufferStart_ on are replaced. With historySize_ 6, currentN_ 4, bufferStart_ 11 and 12 stored
// labels, `old` holds 6 + 1 labels, and the result is the first 11 stored labels plus 4 new ones,
// 15 in all.
std::vector<int32_t> OnlineClusterer::matchLabels(const std::vector<int32_t>& labels, bool addNew)
{
    if (!onlineMode_) {
        fullLabels_ = stitchLabels(fullLabels_, labels);
        return fullLabels_;
    }
    std::vector<int32_t> old = historyLabels_;
    if (size_t(bufferStart_) < fullLabels_.size())
        old.insert(old.end(), fullLabels_.begin() + bufferStart_, fullLabels_.end());
    const std::vector<int32_t> matched = stitchLabels(old, labels);
    if (!addNew)
        return fullLabels_;
    // There has to be exactly one label per current-buffer row after the history part, or the
    // labels would shift against the segments.
    if (int32_t(matched.size()) - historySize_ != currentN_)
        throw std::runtime_error("Update point sync is not correct.");
    std::vector<int32_t> out(fullLabels_.begin(),
                             fullLabels_.begin() + std::min<ptrdiff_t>(bufferStart_, ptrdiff_t(fullLabels_.size())));
    out.insert(out.end(), matched.begin() + historySize_, matched.end());
    fullLabels_ = out;
    return out;
}

namespace {
int32_t firstPosition(const std::vector<int32_t>& indexes, int32_t value)
{
    const auto it = std::find(indexes.begin(), indexes.end(), value);
    if (it == indexes.end())
        throw std::runtime_error("Label not found in matrix");
    return int32_t(it - indexes.begin());
}

// An empty side is skipped, so an empty matrix with a different column count can be stacked too.
Matrix stackRows(const Matrix& top, const Matrix& bottom)
{
    if (top.rows() == 0)
        return bottom;
    if (bottom.rows() == 0)
        return top;
    Matrix out(top.rows() + bottom.rows(), top.cols());
    out << top, bottom;
    return out;
}
} // namespace

// Gathers the rows that have left the current buffer and how many must go to bring the history
// back to historySize_. With historySize_ 6 and currentN_ 4, a first total of 12 puts the boundary
// at 8, so rows 0 to 7 lose 2. At a total of 15 the boundary is 11, so rows 8 to 10 join the 6
// history rows and 3 are removed. The first time, the embeddings must start at segment 0, or rows
// and labels differ in length.
MergeCandidates OnlineClusterer::collectMergeCandidates(const Matrix& embeddings,
                                                        const std::vector<int32_t>& segmentIndexes)
{
    MergeCandidates c;
    const int32_t total
        = segmentIndexes.empty() ? 0 : *std::max_element(segmentIndexes.begin(), segmentIndexes.end()) + 1;
    const int32_t boundary = total - currentN_;
    auto labelSlice = [&](int32_t from, int32_t to) {
        from = std::clamp<int32_t>(from, 0, int32_t(fullLabels_.size()));
        to = std::clamp<int32_t>(to, from, int32_t(fullLabels_.size()));
        return std::vector<int32_t>(fullLabels_.begin() + from, fullLabels_.begin() + to);
    };
    if (total > segmentsSeen_) {
        if (historyEmbeddings_.rows() == 0 || historyEmbeddings_.cols() == 0) {
            c.new_emb_n = total - (historySize_ + currentN_);
            const int32_t i = firstPosition(segmentIndexes, boundary);
            c.pre_embs = embeddings.topRows(i);
            c.pre_clus_labels = labelSlice(0, boundary);
        } else {
            const int32_t start = bufferStart_;
            c.new_emb_n = boundary - start;
            const int32_t i = firstPosition(segmentIndexes, start);
            const int32_t j = firstPosition(segmentIndexes, boundary);
            c.pre_embs = stackRows(historyEmbeddings_, embeddings.middleRows(i, std::max(0, j - i)));
            c.pre_clus_labels = historyLabels_;
            const auto slice = labelSlice(start, boundary);
            c.pre_clus_labels.insert(c.pre_clus_labels.end(), slice.begin(), slice.end());
        }
        // A larger jump would move segments into the history that were never in a labelled current
        // buffer, and so have no label yet.
        if (c.new_emb_n > currentN_)
            throw std::runtime_error(
                "new_emb_n should be less than or equal to current buffer size (current_n). Getting too many segments "
                "for the given current buffer size. Please either (1) increase buffer size or (2) use longer segment "
                "lengths to get less number of segments.");
        if (c.new_emb_n < 1)
            throw std::runtime_error("Segment counting error. `new_emb_n` should be a positive integer number.");
        if (c.pre_embs.rows() != Eigen::Index(c.pre_clus_labels.size()))
            throw std::runtime_error("pre_embs and pre_clus_labels should have the same length.");
        c.isUpdate = true;
    }
    // Set only after the slices above have used the old start. currentBuffer and matchLabels rely
    // on the new value.
    bufferStart_ = boundary;
    segmentsSeen_ = std::max(segmentsSeen_, total);
    return c;
}

// When fewer than currentN_ rows lie at or after bufferStart_, the last one is repeated: with 3
// found and 4 wanted, the fourth is a copy of the third. With none found the result has no rows.
Matrix OnlineClusterer::currentBuffer(const Matrix& embeddings, const std::vector<int32_t>& segmentIndexes) const
{
    std::vector<Eigen::Index> rows;
    for (size_t i = 0; i < segmentIndexes.size(); ++i)
        if (segmentIndexes[i] >= bufferStart_)
            rows.push_back(Eigen::Index(i));
    if (rows.empty())
        return Matrix(0, embeddings.cols());
    const Eigen::Index count = std::max<Eigen::Index>(Eigen::Index(rows.size()), currentN_);
    Matrix out(count, embeddings.cols());
    for (Eigen::Index r = 0; r < count; ++r)
        out.row(r) = embeddings.row(rows[size_t(std::min<Eigen::Index>(r, Eigen::Index(rows.size()) - 1))]);
    return out;
}

// Each speaker is reduced on its own, so merging never mixes speakers and the new history is
// grouped by label rather than by time. The history is rebuilt only when new segments arrived. The
// result holds the history rows first and the current buffer after them, the layout matchLabels
// expects.
std::pair<Matrix, bool> OnlineClusterer::reduceHistory(const Matrix& embeddings,
                                                       const std::vector<int32_t>& segmentIndexes)
{
    const MergeCandidates c = collectMergeCandidates(embeddings, segmentIndexes);
    if (c.isUpdate) {
        const std::vector<int32_t> q = mergeQuantities(c.new_emb_n, c.pre_clus_labels, minPerCluster_);
        Matrix history(0, c.pre_embs.cols());
        std::vector<int32_t> labels;
        for (int32_t s = 0; s < int32_t(q.size()); ++s) {
            auto [e, l] = reduceSpeaker(c.pre_embs, s, q[size_t(s)], c.pre_clus_labels);
            history = stackRows(history, e);
            labels.insert(labels.end(), l.begin(), l.end());
        }
        historyEmbeddings_ = history;
        historyLabels_ = labels;
        if (historyEmbeddings_.rows() != historySize_)
            throw std::runtime_error("History embedding size is not maintained correctly.");
        if (Eigen::Index(historyLabels_.size()) != historyEmbeddings_.rows())
            throw std::runtime_error("History label size is not maintained correctly.");
    }
    const Matrix current = currentBuffer(embeddings, segmentIndexes);
    Matrix stacked = stackRows(historyEmbeddings_, current);
    std::vector<int32_t> stackedLabels = historyLabels_;
    // These labels serve only the length check below; the clustering gets just the rows.
    const size_t tail = std::min(fullLabels_.size(), size_t(std::max(currentN_, 0)));
    stackedLabels.insert(stackedLabels.end(), fullLabels_.end() - std::ptrdiff_t(tail), fullLabels_.end());
    if (Eigen::Index(stackedLabels.size()) != stacked.rows())
        throw std::runtime_error(
            "`history_and_current_emb` has a mismatch in length with `history_and_current_labels`.");
    return {stacked, c.isUpdate};
}

// Hands out `keep` places one by one, in rounds that begin with the label that has most to lose,
// and returns what each label must still give up. For removable {5,1,3} and keep 4, the labels
// keep {2,1,1} and lose {3,0,2}.
std::vector<int32_t> distributeRemovals(const std::vector<int32_t>& removable, int32_t keep, int32_t /*speakerCount*/)
{
    std::vector<size_t> ranking(removable.size());
    std::iota(ranking.begin(), ranking.end(), size_t(0));
    std::stable_sort(ranking.begin(), ranking.end(), [&](size_t a, size_t b) { return removable[a] > removable[b]; });
    std::vector<int32_t> kept(removable.size(), 0);
    int32_t remaining = std::max(keep, 0);
    while (remaining > 0) {
        bool gave = false;
        for (size_t label : ranking) {
            if (remaining == 0)
                break;
            if (kept[label] < removable[label]) {
                ++kept[label];
                --remaining;
                gave = true;
            }
        }
        // A round that places nothing means every label is full; without this exit the loop would
        // not end.
        if (!gave)
            break;
    }
    std::vector<int32_t> quantities(removable.size());
    for (size_t v = 0; v < removable.size(); ++v)
        quantities[v] = removable[v] - kept[v];
    return quantities;
}

// Each label first keeps up to minPerCluster rows, and the places left over are shared out by
// distributeRemovals. For 7 and 2 rows, a minimum of 3 and 3 removals, the floors are {3,2}, one
// place is left, and the result is {3,0}. The check against speakers * minPerCluster ensures that
// the floors fit, so `keep` is not negative.
std::vector<int32_t> mergeQuantities(int32_t numToBeRemoved, const std::vector<int32_t>& preClusLabels,
                                     int32_t minPerCluster)
{
    const int32_t length = int32_t(preClusLabels.size());
    if (numToBeRemoved >= length)
        throw std::runtime_error("num_to_be_removed should be less than pre_clus_labels length - 1");
    const std::vector<int32_t> freq = labelHistogram(preClusLabels);
    const int32_t speakers = int32_t(sortedUniqueLabels(preClusLabels).size());
    if (length - numToBeRemoved < speakers * minPerCluster)
        throw std::runtime_error("The remaining embedding vectors should be more than "
                                 + std::to_string(speakers * minPerCluster));
    std::vector<int32_t> floor(freq.size()), removable(freq.size());
    int32_t floors = 0;
    for (size_t v = 0; v < freq.size(); ++v) {
        floor[v] = std::min(minPerCluster, freq[v]);
        removable[v] = freq[v] - floor[v];
        floors += floor[v];
    }
    const int32_t keep = (length - numToBeRemoved) - floors;
    const std::vector<int32_t> quantities = distributeRemovals(removable, keep, speakers);
    if (std::accumulate(quantities.begin(), quantities.end(), 0) != numToBeRemoved)
        throw std::runtime_error("Sum of removable_counts_mat is not equal to num_to_be_removed variable.");
    for (size_t v = 0; v < quantities.size(); ++v)
        if (quantities[v] < 0 || freq[v] < floor[v])
            throw std::runtime_error("Every value in removable_counts_mat should be always non-negative value");
    return quantities;
}

std::vector<int32_t> indicesOfLabel(const std::vector<int32_t>& labels, int32_t label)
{
    std::vector<int32_t> out;
    for (size_t k = 0; k < labels.size(); ++k)
        if (labels[k] == label)
            out.push_back(int32_t(k));
    return out;
}

// Selects nClosest + 1 rows, because merging n + 1 rows into one removes n. Rows are ranked by the
// sum of their affinities, so those most like the whole set come first, and ties keep their order.
std::pair<std::vector<int32_t>, std::vector<int32_t>> closestEmbeddings(const Matrix& affinity, int32_t nClosest)
{
    const int32_t combLimit = int32_t(affinity.rows()) - 1;
    if (nClosest > combLimit)
        throw std::runtime_error("n_closest is bigger than comb_limit");
    const Eigen::VectorXf sums = affinity.colwise().sum().transpose();
    std::vector<int32_t> order(size_t(sums.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return sums(a) > sums(b); });
    std::vector<int32_t> selected(order.begin(), order.begin() + nClosest + 1);
    std::vector<int32_t> rest(order.begin() + nClosest + 1, order.end());
    return {selected, rest};
}

// Replaces the selected rows by their mean, appended after the untouched rows, which keep their
// order. `selected` must not be empty. The mean takes the label of the first selected row, so all
// selected rows should share one label.
std::pair<Matrix, std::vector<int32_t>> mergeEmbeddings(const std::vector<int32_t>& selected, const Matrix& embNdx,
                                                        const std::vector<int32_t>& preClusterLabels)
{
    if (embNdx.rows() != Eigen::Index(preClusterLabels.size()))
        throw std::runtime_error("pre_cluster_labels and emb_ndx have mismatch in dimension");
    Eigen::RowVectorXf mean = Eigen::RowVectorXf::Zero(embNdx.cols());
    for (int32_t s : selected)
        mean += embNdx.row(s);
    mean /= float(selected.size());
    std::vector<int32_t> kept;
    for (int32_t k = 0; k < int32_t(embNdx.rows()); ++k)
        if (std::find(selected.begin(), selected.end(), k) == selected.end())
            kept.push_back(k);
    Matrix out(Eigen::Index(kept.size()) + 1, embNdx.cols());
    std::vector<int32_t> labels;
    for (size_t r = 0; r < kept.size(); ++r) {
        out.row(Eigen::Index(r)) = embNdx.row(kept[r]);
        labels.push_back(preClusterLabels[size_t(kept[r])]);
    }
    out.row(Eigen::Index(kept.size())) = mean;
    labels.push_back(preClusterLabels[size_t(selected.front())]);
    return {out, labels};
}

// Shrinks one speaker's rows by mergeQuantity: 5 rows with a quantity of 2 become 2 untouched rows
// and the mean of 3. A quantity below 1 returns the rows as they are, which also covers a label
// without rows. Otherwise the quantity must be smaller than the row count, so that at least one
// row remains.
std::pair<Matrix, std::vector<int32_t>> reduceSpeaker(const Matrix& preEmbs, int32_t speaker, int32_t mergeQuantity,
                                                      const std::vector<int32_t>& preClusLabels)
{
    if (preEmbs.rows() != Eigen::Index(preClusLabels.size()))
        throw std::runtime_error("Dimension mismatch between `pre_embs` and `pre_clus_labels`.");
    const std::vector<int32_t> target = indicesOfLabel(preClusLabels, speaker);
    Matrix rows(Eigen::Index(target.size()), preEmbs.cols());
    std::vector<int32_t> labels;
    for (size_t r = 0; r < target.size(); ++r) {
        rows.row(Eigen::Index(r)) = preEmbs.row(target[r]);
        labels.push_back(preClusLabels[size_t(target[r])]);
    }
    if (mergeQuantity < 1)
        return {rows, labels};
    if (mergeQuantity >= int32_t(target.size()))
        throw std::runtime_error("merge_quantity should not be larger than target_emb_index length - 1");
    // The affinity covers all of preEmbs and is read through `target`. The block is numbered like
    // `rows`, so the selected indexes fit mergeEmbeddings directly.
    const Matrix all = cosineAffinityMatrix(preEmbs);
    Matrix block(Eigen::Index(target.size()), Eigen::Index(target.size()));
    for (size_t i = 0; i < target.size(); ++i)
        for (size_t j = 0; j < target.size(); ++j)
            block(Eigen::Index(i), Eigen::Index(j)) = all(target[i], target[j]);
    if (block.rows() != Eigen::Index(target.size()))
        throw std::runtime_error("Dimension mismatch between targeted speaker affinity `affinity_mat` and targeted "
                                 "speaker index `target_emb_index`.");
    const auto [selected, rest] = closestEmbeddings(block, mergeQuantity);
    auto merged = mergeEmbeddings(selected, rows, labels);
    if (int32_t(target.size()) - mergeQuantity != int32_t(merged.first.rows()))
        throw std::runtime_error("Reducer output is not matched to the target quantity.");
    return merged;
}

} // namespace loftdiarize
