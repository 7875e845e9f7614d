#pragma once

#include "loftdiarize/clustering/Affinity.h"

#include <utility>
#include <vector>

namespace loftdiarize {

// Least-cost pairing of rows with columns (Munkres); min(rows, cols) pairs by ascending row.
// Throws "Cost matrix size is too large." when a dimension exceeds maxSize.
std::pair<std::vector<int32_t>, std::vector<int32_t>> linearSumAssignment(const Matrix& cost, int maxSize);

} // namespace loftdiarize
