#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <cstring>

// A 64-bit hash of a word's UTF-8 bytes, the same for the lists and the text.
inline std::uint64_t wordHash(QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(n);
    while (n >= 8) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        h = (h ^ k) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    std::uint64_t k = 0;
    std::memcpy(&k, p, size_t(n));
    h = (h ^ k) * 0x94D049BB133111EBull;
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}
