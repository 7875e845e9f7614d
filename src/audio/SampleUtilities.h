#pragma once

#include <span>
#include <vector>

// Element-wise sum, the shorter array padded with zeros.
std::vector<float> mixSamples(std::span<const float> a, std::span<const float> b);
// The same sum for the samples from..to-1 only (indices of the whole arrays).
std::vector<float> mixSamples(std::span<const float> a, std::span<const float> b, size_t from, size_t to);
// `count` bar levels 0…100 (louder material scaled so its peak reads 100).
std::vector<int> downsampleForWaveform(std::span<const float> samples, int count);
