/*
 * Groups embeddings by agglomerative clustering with centroid linkage. cluster scales the vectors
 * to length 1, takes their pairwise distances and has centroidLinkage build the full merge tree;
 * flatClusters then cuts this tree at various heights. The cut chosen is the one whose number of
 * large clusters comes closest to a target derived from the threshold and the configured limits.
 * Clusters that are too small are finally merged into the nearest large one and the labels
 * renumbered from 0.
 */
#include "loftdiarize/clustering/ClusteringStrategy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

namespace loftdiarize {
namespace {

// Position of the pair i, j in the upper triangle stored row by row; the order of the two does not
// matter, but they must differ. With n = 4 the pairs run 01, 02, 03, 12, 13, 23, and (1, 3) gives
// 4 - 1 + 1 = 4.
size_t condensedIndex(int64_t n, int64_t i, int64_t j)
{
    if (i > j)
        std::swap(i, j);
    return size_t(n * i - i * (i + 1) / 2 + (j - i - 1));
}

// Indexed binary min-heap over keys 0..size-1.
class IndexedHeap {
public:
    // Works on its own copy of the values, so later changes must come through change. keyAt_ maps
    // a heap position to its key and posOf_ is the inverse. Sifting down from the middle to the
    // root builds the heap in linear time.
    explicit IndexedHeap(const std::vector<double>& values)
        : value_(values)
        , size_(values.size())
    {
        keyAt_.resize(size_);
        posOf_.resize(size_);
        std::iota(keyAt_.begin(), keyAt_.end(), size_t(0));
        std::iota(posOf_.begin(), posOf_.end(), size_t(0));
        for (size_t i = size_ / 2 + 1; i-- > 0;)
            siftDown(i);
    }
    size_t top() const { return keyAt_[0]; }
    double topValue() const { return value_[keyAt_[0]]; }
    bool empty() const { return size_ == 0; }
    // Must not be called on an empty heap. The removed key is swapped just past the shrunken end,
    // where its position is no longer below size_; change recognises removed keys by that.
    void pop()
    {
        --size_;
        if (size_ > 0) {
            swapPositions(0, size_);
            siftDown(0);
        }
    }
    // A smaller value can only move up and a larger one only down, so one direction is enough. For
    // a removed key the value is stored but the heap order is not touched.
    void change(size_t key, double newValue)
    {
        const double old = value_[key];
        value_[key] = newValue;
        if (posOf_[key] >= size_)
            return;
        if (newValue < old)
            siftUp(posOf_[key]);
        else
            siftDown(posOf_[key]);
    }

private:
    void swapPositions(size_t a, size_t b)
    {
        std::swap(keyAt_[a], keyAt_[b]);
        posOf_[keyAt_[a]] = a;
        posOf_[keyAt_[b]] = b;
    }
    double at(size_t pos) const { return value_[keyAt_[pos]]; }
    void siftDown(size_t pos)
    {
        for (;;) {
            size_t child = 2 * pos + 1;
            if (child >= size_)
                return;
            if (child + 1 < size_ && at(child + 1) < at(child))
                ++child;
            if (!(at(pos) > at(child)))
                return;
            swapPositions(pos, child);
            pos = child;
        }
    }
    void siftUp(size_t pos)
    {
        while (pos > 0) {
            const size_t parent = (pos - 1) / 2;
            if (!(at(parent) > at(pos)))
                return;
            swapPositions(parent, pos);
            pos = parent;
        }
    }

    std::vector<double> value_;
    std::vector<size_t> keyAt_;
    std::vector<size_t> posOf_;
    size_t size_;
};

} // namespace

// Returns n - 1 rows, each with the two merged ids (smaller first), their distance and the size of
// the new cluster. Every slot remembers its nearest live slot of higher index and a lower bound
// for that distance; the heap yields the smallest bound. Bounds may be out of date after a merge
// and are corrected only when they reach the top, which saves searching all rows each time.
std::vector<LinkageRow> centroidLinkage(const std::vector<double>& condensed, int64_t n)
{
    std::vector<LinkageRow> rows;
    if (n < 2)
        return rows;
    std::vector<double> d = condensed;
    std::vector<int64_t> size(size_t(n), 1);
    std::vector<int64_t> id(static_cast<size_t>(n));
    std::iota(id.begin(), id.end(), int64_t(0));
    // One entry fewer than there are slots: the last one has no slot above it.
    std::vector<int64_t> neighbour(size_t(n - 1), -1);
    std::vector<double> lowerBound(size_t(n - 1), std::numeric_limits<double>::infinity());

    auto dist = [&](int64_t a, int64_t b) -> double& { return d[condensedIndex(n, a, b)]; };
    // Skips slots already merged away. The strict comparison keeps the lowest index among equal
    // distances; with no live slot above, the result is -1 and infinity.
    auto findNearestAbove = [&](int64_t x) {
        neighbour[size_t(x)] = -1;
        lowerBound[size_t(x)] = std::numeric_limits<double>::infinity();
        for (int64_t y = x + 1; y < n; ++y) {
            if (size[size_t(y)] == 0)
                continue;
            const double value = dist(x, y);
            if (value < lowerBound[size_t(x)]) {
                lowerBound[size_t(x)] = value;
                neighbour[size_t(x)] = y;
            }
        }
    };
    for (int64_t x = 0; x < n - 1; ++x)
        findNearestAbove(x);
    IndexedHeap heap(lowerBound);

    for (int64_t k = 0; k < n - 1; ++k) {
        int64_t x = int64_t(heap.top());
        int64_t y = neighbour[size_t(x)];
        double merged = heap.topValue();
        // The top counts only if its bound still equals the current distance to a live neighbour.
        // The comparison is exact because a valid bound is a copy of that very value. Otherwise
        // the row is searched again, its key updated and the new top tried.
        for (int64_t attempt = 0; attempt < n - k; ++attempt) {
            x = int64_t(heap.top());
            y = neighbour[size_t(x)];
            merged = heap.topValue();
            if (y >= 0 && size[size_t(y)] > 0 && merged == dist(x, y))
                break;
            findNearestAbove(x);
            heap.change(size_t(x), lowerBound[size_t(x)]);
            x = int64_t(heap.top());
            y = neighbour[size_t(x)];
            merged = heap.topValue();
        }
        heap.pop();
        // Both sizes are saved before the slots change, since the distance update needs the old
        // ones. The merged cluster lives on in slot y, and size 0 marks slot x as gone.
        const int64_t nx = size[size_t(x)];
        const int64_t ny = size[size_t(y)];
        rows.push_back({double(std::min(id[size_t(x)], id[size_t(y)])), double(std::max(id[size_t(x)], id[size_t(y)])),
                        merged, double(nx + ny)});
        size[size_t(y)] = nx + ny;
        size[size_t(x)] = 0;
        // Ids 0 to n - 1 are single points and merge k creates n + k: with n = 5, the third merge
        // (k = 2) becomes id 7.
        id[size_t(y)] = n + k;
        const double fx = double(nx), fy = double(ny), total = double(nx + ny);
        for (int64_t z = 0; z < n; ++z) {
            if (z == y || size[size_t(z)] == 0)
                continue;
            const double dzx = dist(z, x), dzy = dist(z, y);
            // Distance from z to the merged centroid, worked out from the three old distances
            // alone. With single points, dzx = dzy = 5 and merged = 6, it is (25 + 25 - 18) / 2 =
            // 16, so the distance is 4. Rounding can push the value slightly below 0, which the
            // square root below must not see.
            const double value = (fx * dzx * dzx + fy * dzy * dzy - fx * fy * merged * merged / total) / total;
            dist(z, y) = std::sqrt(std::max(value, 0.0));
        }
        // Slots that pointed to x now point to y. Their bound may no longer match, which the check
        // at the top of the heap finds out.
        for (int64_t z = 0; z < x; ++z)
            if (size[size_t(z)] > 0 && neighbour[size_t(z)] == x)
                neighbour[size_t(z)] = y;
        // The new centroid can lie closer to z than either part did, so bounds must be lowered at
        // once; a bound that is too high would hide the true minimum from the heap.
        for (int64_t z = 0; z < y; ++z) {
            if (size[size_t(z)] > 0 && dist(z, y) < lowerBound[size_t(z)]) {
                neighbour[size_t(z)] = y;
                lowerBound[size_t(z)] = dist(z, y);
                heap.change(size_t(z), lowerBound[size_t(z)]);
            }
        }
        // All distances of y have changed, so its own row is searched afresh; the last slot has no
        // row.
        if (y < n - 1) {
            findNearestAbove(y);
            if (neighbour[size_t(y)] >= 0)
                heap.change(size_t(y), lowerBound[size_t(y)]);
        }
    }
    return rows;
}

// Gives each point the label of the highest subtree whose merges all lie within cutoff. With n =
// 3, rows (0, 1) at 0.2 and (2, 3) at 0.9 and cutoff 0.5, points 0 and 1 get label 0 and point 2
// gets label 1. Labels are numbered from 0 without gaps, in the order the tree is walked.
std::vector<int32_t> flatClusters(const std::vector<LinkageRow>& linkage, int64_t n, double cutoff)
{
    std::vector<int32_t> labels(size_t(n), 0);
    if (n == 1)
        return labels;
    if (linkage.empty())
        return labels;
    const size_t rowsCount = linkage.size();
    // Largest merge value of each subtree; children always precede their parent.
    std::vector<double> subtreeMax(rowsCount);
    for (size_t r = 0; r < rowsCount; ++r) {
        double m = linkage[r][2];
        for (int c = 0; c < 2; ++c) {
            const int64_t member = int64_t(linkage[r][size_t(c)]);
            if (member >= n)
                m = std::max(m, subtreeMax[size_t(member - n)]);
        }
        subtreeMax[r] = m;
    }
    std::vector<uint8_t> visited(rowsCount, 0);
    // Walks the tree depth first without recursion, starting at the last merge; the stack holds
    // row numbers, which are ids minus n. A row stays on the stack until both children are done,
    // and visited keeps them from being pushed twice.
    std::vector<int64_t> stack{int64_t(rowsCount - 1)};
    int64_t leader = -1;
    int32_t clusters = 0;
    while (!stack.empty()) {
        const int64_t root = stack.back();
        const int64_t left = int64_t(linkage[size_t(root)][0]);
        const int64_t right = int64_t(linkage[size_t(root)][1]);
        // The first row on the way down that fits the cutoff opens a cluster and stays leader
        // until it is popped, so the rows beneath it open none.
        if (leader == -1 && subtreeMax[size_t(root)] <= cutoff) {
            leader = root;
            ++clusters;
        }
        if (left >= n && !visited[size_t(left - n)]) {
            visited[size_t(left - n)] = 1;
            stack.push_back(left - n);
            continue;
        }
        if (right >= n && !visited[size_t(right - n)]) {
            visited[size_t(right - n)] = 1;
            stack.push_back(right - n);
            continue;
        }
        for (const int64_t member : {left, right}) {
            if (member < n) {
                // No leader above means that this point is joined only beyond the cutoff, so it
                // forms a cluster of its own.
                if (leader == -1)
                    ++clusters;
                labels[size_t(member)] = clusters - 1;
            }
        }
        if (leader == root)
            leader = -1;
        stack.pop_back();
    }
    return labels;
}

AHCClustering::AHCClustering(int32_t minClusterSize, int32_t minClusters, int32_t maxClusters, double threshold)
    : threshold_(threshold)
    , minClusterSize_(minClusterSize)
    , minClusters_(minClusters)
    , maxClusters_(maxClusters)
{
}

// Returns one label per embedding, or an empty list for a single embedding. A cluster counts as
// large from m members on: the configured minimum, but no more than a tenth of n, rounded, and at
// least 1. With a minimum of 12, n = 40 gives m = 4 and n = 4 gives m = 1.
std::vector<int32_t> AHCClustering::cluster(const Embeddings& embeddings)
{
    const int32_t n = int32_t(embeddings.size());
    // Derived per call; the configured minimum is kept for the next recording.
    const int32_t m = std::min(minClusterSize_, std::max(1, int32_t(std::lround(0.1 * double(n)))));
    if (n == 1)
        return {};
    if (n == 0 || embeddings.front().empty())
        throw std::runtime_error("Input embeddings are empty");
    const size_t d = embeddings.front().size();
    Eigen::MatrixXd x(n, Eigen::Index(d));
    for (int32_t i = 0; i < n; ++i) {
        if (embeddings[size_t(i)].size() != d)
            throw std::runtime_error("Inconsistent number of columns in embeddings");
        for (size_t j = 0; j < d; ++j)
            x(i, Eigen::Index(j)) = double(embeddings[size_t(i)][j]);
    }
    // Distances are taken between unit vectors, while x keeps the original lengths for the
    // centroids further down. A zero vector stays as it is, since dividing by its norm would give
    // NaN.
    Eigen::MatrixXd unit = x;
    for (int32_t i = 0; i < n; ++i) {
        const double norm = unit.row(i).norm();
        if (norm > 0.0)
            unit.row(i) /= norm;
    }
    std::vector<double> condensed;
    condensed.reserve(size_t(n) * size_t(n - 1) / 2);
    // This loop order is the layout condensedIndex expects; changing one means changing the other.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            condensed.push_back((unit.row(i) - unit.row(j)).norm());
    if (condensed.empty())
        throw std::runtime_error("The number of observations cannot be determined on an empty distance matrix.");
    // Recovers n from the number of pairs: the root of n(n - 1) lies between n - 1 and n, so
    // rounding up gives n. For 6 pairs, the root of 12 is about 3.46, which becomes 4, and 4 * 3 /
    // 2 is 6 again.
    const int64_t observed = int64_t(std::ceil(std::sqrt(2.0 * double(condensed.size()))));
    if (size_t(observed * (observed - 1) / 2) != condensed.size())
        throw std::runtime_error(
            "Invalid condensed distance matrix passed. Must be some k where k=(n choose 2) for some n >= 2.");

    std::vector<LinkageRow> linkage = centroidLinkage(condensed, n);
    auto countLarge = [&](const std::vector<int32_t>& labels) {
        std::map<int32_t, int32_t> sizes;
        for (int32_t label : labels)
            ++sizes[label];
        int32_t large = 0;
        for (const auto& [label, count] : sizes)
            if (count >= m)
                ++large;
        return large;
    };

    const int32_t k = countLarge(flatClusters(linkage, n, threshold_));
    // The number of large clusters at the threshold, moved into the configured limits: 1 with a
    // minimum of 2 aims for 2, and 9 with a maximum of 4 aims for 4.
    const int32_t target = k < minClusters_ ? minClusters_ : std::min(k, maxClusters_);

    // Merges are tried from the one nearest to the threshold outwards; the stable sort leaves
    // equally near ones in merge order.
    std::vector<size_t> order(linkage.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::abs(linkage[a][2] - threshold_) < std::abs(linkage[b][2] - threshold_);
    });
    // Replacing each distance by its row number makes a cut at s mean exactly the merges 0 to s,
    // even where the distances do not rise steadily.
    std::vector<LinkageRow> steps = linkage;
    for (size_t r = 0; r < steps.size(); ++r)
        steps[r][2] = double(r);
    // The starting choice lies beyond the last row, n - 2, so it puts all points into one cluster.
    int32_t best = 1;
    double bestStep = double(n - 1);
    for (size_t s : order) {
        // A merge that yields fewer than m members cannot change the number of large clusters.
        if (steps[s][3] < double(m))
            continue;
        const int32_t v = countLarge(flatClusters(steps, n, double(s)));
        // Only a strictly closer count replaces the best, so among equals the cut tried first,
        // nearer to the threshold, is kept.
        if (std::abs(v - target) < std::abs(best - target)) {
            best = v;
            bestStep = double(s);
        }
        if (v == target)
            break;
    }

    std::vector<int32_t> labels = flatClusters(steps, n, bestStep);
    std::map<int32_t, int32_t> sizes;
    for (int32_t label : labels)
        ++sizes[label];
    std::vector<int32_t> large, small;
    for (const auto& [label, count] : sizes)
        (count >= m ? large : small).push_back(label);
    if (large.empty()) {
        labels_.clear();
        return {};
    }
    if (!small.empty()) {
        // Mean of the original, unscaled rows, so vector length has a say here that it did not
        // have in the tree.
        auto centroid = [&](int32_t label) {
            Eigen::RowVectorXd sum = Eigen::RowVectorXd::Zero(Eigen::Index(d));
            for (int32_t i = 0; i < n; ++i)
                if (labels[size_t(i)] == label)
                    sum += x.row(i);
            return Eigen::RowVectorXd(sum / double(sizes[label]));
        };
        // Computed before any small cluster moves, so the result does not depend on the order in
        // which the small ones are assigned.
        std::map<int32_t, Eigen::RowVectorXd> largeCentroids;
        for (int32_t label : large)
            largeCentroids[label] = centroid(label);
        std::map<int32_t, int32_t> target;
        for (int32_t label : small) {
            const Eigen::RowVectorXd c = centroid(label);
            int32_t nearest = large.front();
            double nearestDistance = std::numeric_limits<double>::infinity();
            for (int32_t candidate : large) {
                const double distance = (largeCentroids[candidate] - c).norm();
                // Equal distances keep the lower label, because large is in ascending order.
                if (distance < nearestDistance) {
                    nearestDistance = distance;
                    nearest = candidate;
                }
            }
            target[label] = nearest;
        }
        for (int32_t& label : labels)
            if (auto it = target.find(label); it != target.end())
                label = it->second;
        // Absorbed labels leave gaps; ascending renumbering closes them, so that 0, 2 and 5 become
        // 0, 1 and 2.
        std::set<int32_t> remaining(labels.begin(), labels.end());
        std::map<int32_t, int32_t> renumber;
        for (int32_t label : remaining)
            renumber.emplace(label, int32_t(renumber.size()));
        for (int32_t& label : labels)
            label = renumber[label];
    }
    labels_ = labels;
    return labels;
}

} // namespace loftdiarize
