#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of many words in little memory (a blocked Bloom filter): about one bit per byte of
// the words' text, one cache line a lookup. It may answer yes for a word it was not given
// (about one in a hundred), never no for one it was. add() may run on several threads at
// once.
class WordFilter {
public:
    // Room for the words of textBytes bytes of word lists.
    explicit WordFilter(std::uint64_t textBytes = 0);
    void add(std::uint64_t hash);
    bool contains(std::uint64_t hash) const;
    size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }

private:
    std::vector<std::uint64_t> words_; // blocks of eight, 512 bits each
    std::uint64_t blocks_ = 0;
};
