#pragma once

#include <cstdint>
#include <vector>

namespace loftdiarize {

std::vector<int32_t> labelHistogram(const std::vector<int32_t>& labels);
std::vector<int32_t> sortedUniqueLabels(const std::vector<int32_t>& labels);
std::vector<int32_t> compactLabels(const std::vector<int32_t>& labels);
std::vector<int32_t> countOccurrences(const std::vector<int32_t>& pool, const std::vector<int32_t>& values);
// Renumbers new labels to agree with old ones where they overlap; compact result.
std::vector<int32_t> stitchLabels(const std::vector<int32_t>& oldLabels, const std::vector<int32_t>& newLabels);
std::vector<int32_t> labelMapping(const std::vector<int32_t>& distinct, const std::vector<int32_t>& p,
                                  const std::vector<int32_t>& q, const std::vector<int32_t>& common);

} // namespace loftdiarize
