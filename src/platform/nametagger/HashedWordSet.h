#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Words held by their hashes (wordHash), exactly: eight bytes a word.
class HashedWordSet {
public:
    void add(std::uint64_t hash) { hashes_.push_back(hash); }
    void add(const std::vector<std::uint64_t>& hashes) { hashes_.insert(hashes_.end(), hashes.begin(), hashes.end()); }
    // Sorts and drops repeats; contains() holds only after it.
    void seal()
    {
        std::sort(hashes_.begin(), hashes_.end());
        hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
        hashes_.shrink_to_fit();
    }
    bool contains(std::uint64_t hash) const { return std::binary_search(hashes_.begin(), hashes_.end(), hash); }
    size_t size() const { return hashes_.size(); }
    size_t bytes() const { return hashes_.capacity() * sizeof(std::uint64_t); }

private:
    std::vector<std::uint64_t> hashes_;
};
