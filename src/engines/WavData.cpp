/*
 * Builds a 16-bit PCM WAV image in one allocation: the limits are checked first, then the header
 * fields are written at fixed offsets and each float follows through sampleToInt16(). putU16() and
 * putU32() write byte by byte, so the layout is little-endian on any machine.
 */
#include "engines/WavData.h"

#include <cstdint>
#include <cstring>

namespace {

void putU32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xff);
}

void putU16(char* p, std::uint16_t v)
{
    p[0] = char(v & 0xff);
    p[1] = char((v >> 8) & 0xff);
}

} // namespace

short sampleToInt16(float x)
{
    float v = x * 32767.0f;
    // Both comparisons are false for NaN, so the operand order matters: swapped, NaN could reach
    // the cast to short, which is undefined for it.
    v = 32767.0f < v ? 32767.0f : v;  // NaN stays NaN
    v = v > -32768.0f ? v : -32768.0f; // NaN becomes −32768
    return short(v);
}

std::optional<QByteArray> wavData(const float* samples, std::size_t count, int sampleRate, int channels)
{
    constexpr std::size_t maxSamples = 2147483629u; // 36 + 2n must fit 32 bits, and a QByteArray
    if (count > maxSamples || channels < 1 || channels > 32767 || sampleRate < 1)
        return std::nullopt;
    const std::uint64_t byteRate = std::uint64_t(sampleRate) * std::uint64_t(channels) * 2u;
    if (byteRate > 0xffffffffu)
        return std::nullopt;

    // Two samples give a dataSize of 4, a RIFF size of 40 and 48 bytes in all; no samples give the
    // bare header.
    const std::uint32_t dataSize = std::uint32_t(count * 2u);
    QByteArray out;
    out.resize(qsizetype(44 + std::size_t(dataSize)));
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    putU32(p + 4, 36u + dataSize);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putU32(p + 16, 16);
    putU16(p + 20, 1);
    putU16(p + 22, std::uint16_t(channels));
    putU32(p + 24, std::uint32_t(sampleRate));
    putU32(p + 28, std::uint32_t(byteRate));
    putU16(p + 32, std::uint16_t(channels * 2));
    putU16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    putU32(p + 40, dataSize);
    char* data = p + 44;
    for (std::size_t i = 0; i < count; ++i)
        putU16(data + 2 * i, std::uint16_t(sampleToInt16(samples[i])));
    return out;
}
