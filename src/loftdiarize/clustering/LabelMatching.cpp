/*
 * Keeps cluster numbers steady between clustering runs, whose numbering is arbitrary. stitchLabels
 * compacts the new labels, and labelMapping tallies how often each new label meets each old one at
 * the same position and finds the renaming with the most agreement through linearSumAssignment.
 * The counting and compacting helpers feed those two, and no state is kept between calls.
 */
#include "loftdiarize/clustering/LabelMatching.h"

#include "loftdiarize/clustering/Hungarian.h"

#include <algorithm>
#include <unordered_set>

namespace loftdiarize {

// Labels index the result directly, so they must not be negative; a number that is skipped counts
// 0.
std::vector<int32_t> labelHistogram(const std::vector<int32_t>& labels)
{
    if (labels.empty())
        return {};
    std::vector<int32_t> histogram(size_t(*std::max_element(labels.begin(), labels.end())) + 1, 0);
    for (int32_t v : labels)
        ++histogram[size_t(v)];
    return histogram;
}

std::vector<int32_t> sortedUniqueLabels(const std::vector<int32_t>& labels)
{
    const std::unordered_set<int32_t> set(labels.begin(), labels.end());
    std::vector<int32_t> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Each label becomes its rank among the distinct ones: {5,2,5} gives {1,0,1}.
std::vector<int32_t> compactLabels(const std::vector<int32_t>& labels)
{
    const std::vector<int32_t> unique = sortedUniqueLabels(labels);
    std::vector<int32_t> out;
    out.reserve(labels.size());
    for (int32_t v : labels)
        out.push_back(int32_t(std::lower_bound(unique.begin(), unique.end(), v) - unique.begin()));
    return out;
}

std::vector<int32_t> countOccurrences(const std::vector<int32_t>& pool, const std::vector<int32_t>& values)
{
    std::vector<int32_t> out;
    for (int32_t v : values)
        out.push_back(int32_t(std::count(pool.begin(), pool.end(), v)));
    return out;
}

// Rows stand for new labels (q) and columns for old ones (p). Each shared position lowers a cell
// by 1, so the least cost is the most agreement. The matrix is square, so cols[i] belongs to row
// i. Labels outside `common` keep their number, and a label above 99 breaks the size limit and
// throws.
std::vector<int32_t> labelMapping(const std::vector<int32_t>& distinct, const std::vector<int32_t>& p,
                                  const std::vector<int32_t>& q, const std::vector<int32_t>& common)
{
    const int32_t largest = *std::max_element(distinct.begin(), distinct.end());
    const Eigen::Index n = largest + 1;
    Matrix cost = Matrix::Zero(n, n);
    for (size_t k = 0; k < p.size() && k < q.size(); ++k)
        cost(q[k], p[k]) -= 1.0f;
    const auto [rows, cols] = linearSumAssignment(cost, 100);
    std::vector<int32_t> mapping(static_cast<size_t>(n));
    for (int32_t i = 0; i < int32_t(n); ++i)
        mapping[size_t(i)] = i;
    for (size_t i = 0; i < cols.size(); ++i)
        if (std::find(common.begin(), common.end(), int32_t(i)) != common.end())
            mapping[i] = cols[i];
    return mapping;
}

// Old {0,0,1} and new {1,1,0,0} are compared over their first three positions, where swapping 0
// and 1 agrees best, so the result is {0,0,1,1}.
std::vector<int32_t> stitchLabels(const std::vector<int32_t>& oldLabels, const std::vector<int32_t>& newLabels)
{
    const std::vector<int32_t> compacted = compactLabels(newLabels);
    if (oldLabels.empty())
        return compacted;
    std::vector<int32_t> pq = oldLabels;
    pq.insert(pq.end(), compacted.begin(), compacted.end());
    const std::vector<int32_t> unique = sortedUniqueLabels(pq);
    const std::vector<int32_t> counts = countOccurrences(pq, unique);
    std::vector<int32_t> common;
    for (size_t i = 0; i < unique.size(); ++i)
        if (counts[i] >= 2)
            common.push_back(unique[i]);
    const size_t m = std::min(oldLabels.size(), compacted.size());
    const std::vector<int32_t> p(oldLabels.begin(), oldLabels.begin() + std::ptrdiff_t(m));
    const std::vector<int32_t> q(compacted.begin(), compacted.begin() + std::ptrdiff_t(m));
    // Compacted labels start at 0, so a single distinct label across both lists can only be 0,
    // which maps to itself.
    std::vector<int32_t> mapping{0};
    if (unique.size() > 1)
        mapping = labelMapping(unique, p, q, common);
    std::vector<int32_t> mapped;
    mapped.reserve(compacted.size());
    for (int32_t v : compacted)
        mapped.push_back(size_t(v) < mapping.size() ? mapping[size_t(v)] : v);
    return compactLabels(mapped);
}

} // namespace loftdiarize
