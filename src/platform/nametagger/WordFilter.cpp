/*
 * Stores and tests word hashes as bits in fixed-size blocks. add() and contains() must derive
 * block and bits identically, or added words would be missed.
 */
#include "platform/nametagger/WordFilter.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int bitsPerKey = 6;
constexpr int wordsPerBlock = 8;

// The block of a hash and the bits it sets there: six positions of nine bits each, taken
// from a second mix of the hash.
struct Probe {
    std::uint64_t block;
    std::uint64_t mixed;
};

Probe probe(std::uint64_t hash, std::uint64_t blocks)
{
    // Scales the upper 32 bits to 0..blocks-1 without a division: 0x80000000 with 10 blocks gives
    // 5. blocks must fit in 32 bits.
    const std::uint64_t block = (std::uint64_t(std::uint32_t(hash >> 32)) * blocks) >> 32;
    return {block, hash * 0x9E3779B97F4A7C15ull};
}

} // namespace

// One block per 512 bytes of text: 1000000 bytes give 1953 blocks. The minimum of one keeps
// lookups valid for an empty filter.
WordFilter::WordFilter(std::uint64_t textBytes)
    : blocks_(std::max<std::uint64_t>(1, textBytes / (64 * wordsPerBlock)))
{
    words_.assign(blocks_ * wordsPerBlock, 0);
}

void WordFilter::add(std::uint64_t hash)
{
    const Probe p = probe(hash, blocks_);
    std::uint64_t* block = words_.data() + p.block * wordsPerBlock;
    for (int i = 0; i < bitsPerKey; ++i) {
        // Shifts run 55, 46, down to 10. Bit 200 is bit 8 of word 3.
        const unsigned bit = unsigned(p.mixed >> (64 - 9 * (i + 1))) & 511u;
        // The atomic OR keeps bits other threads set in the same word. contains() reads plainly,
        // so adding must have finished first.
        std::atomic_ref<std::uint64_t>(block[bit >> 6])
            .fetch_or(std::uint64_t(1) << (bit & 63), std::memory_order_relaxed);
    }
}

bool WordFilter::contains(std::uint64_t hash) const
{
    const Probe p = probe(hash, blocks_);
    const std::uint64_t* block = words_.data() + p.block * wordsPerBlock;
    for (int i = 0; i < bitsPerKey; ++i) {
        const unsigned bit = unsigned(p.mixed >> (64 - 9 * (i + 1))) & 511u;
        if (!(block[bit >> 6] & (std::uint64_t(1) << (bit & 63))))
            return false;
    }
    return true;
}
