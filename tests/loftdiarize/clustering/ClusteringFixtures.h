/*
 * Builds inputs with a known grouping for the clustering tests and checks the labels that come
 * back. drawAround emits its groups one after another, the row order that groupsSeparated relies
 * on, while blockDiagonal gives a ready affinity matrix.
 */
#pragma once

#include "loftdiarize/Execution.h"
#include "../SeededRun.h"
#include "loftdiarize/clustering/Affinity.h"

#include <random>

namespace clusteringtest {

// Embeddings drawn around `centres` random unit directions, `perCentre` each, in order.
inline loftdiarize::Embeddings drawAround(int centres, int perCentre, int dimension, float spread, uint32_t seed)
{
    // Directions and noise come from this one engine, so the order of the draws is part of what a
    // seed reproduces.
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<std::vector<float>> directions(static_cast<size_t>(centres),
                                               std::vector<float>(static_cast<size_t>(dimension)));
    for (auto& d : directions) {
        float norm = 0;
        for (float& v : d) {
            v = normal(rng);
            norm += v * v;
        }
        for (float& v : d)
            v /= std::sqrt(norm);
    }
    loftdiarize::Embeddings out;
    for (int c = 0; c < centres; ++c)
        for (int i = 0; i < perCentre; ++i) {
            // The noise is added to a unit vector and the sum is not normalised again, so lengths
            // differ from 1.
            std::vector<float> e = directions[size_t(c)];
            for (float& v : e)
                v += spread * normal(rng);
            out.push_back(e);
        }
    return out;
}

// Fully connected blocks of the given sizes along the diagonal, nothing between them.
inline loftdiarize::Matrix blockDiagonal(const std::vector<int>& sizes)
{
    int n = 0;
    for (int s : sizes)
        n += s;
    loftdiarize::Matrix a = loftdiarize::Matrix::Zero(n, n);
    int at = 0;
    for (int s : sizes) {
        a.block(at, at, s, s).setOnes();
        at += s;
    }
    return a;
}

inline size_t distinct(const std::vector<int32_t>& labels)
{
    // std::unique drops only adjacent repeats, hence the sorting: 3, 1, 3 becomes 1, 3, 3 and
    // counts as 2.
    std::vector<int32_t> copy = labels;
    std::sort(copy.begin(), copy.end());
    return size_t(std::unique(copy.begin(), copy.end()) - copy.begin());
}

// Every group of `perCentre` consecutive rows carries one label, and groups differ.
inline bool groupsSeparated(const std::vector<int32_t>& labels, int centres, int perCentre)
{
    // labels needs at least centres * perCentre entries. With two groups of two, 7, 7, 2, 2
    // passes, while 7, 7, 7, 7 fails because the second group repeats a label already seen.
    std::vector<int32_t> seen;
    for (int c = 0; c < centres; ++c) {
        const int32_t label = labels[size_t(c * perCentre)];
        for (int i = 0; i < perCentre; ++i)
            if (labels[size_t(c * perCentre + i)] != label)
                return false;
        if (std::find(seen.begin(), seen.end(), label) != seen.end())
            return false;
        seen.push_back(label);
    }
    return true;
}

using loftdiarizetest::SeededRun;

} // namespace clusteringtest
