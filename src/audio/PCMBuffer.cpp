/*
 * Allocates zeroed PCM storage and hands out typed pointers to its channels. The format chosen at
 * creation decides which one of the three sample vectors is filled, and the accessors check that
 * format before returning a pointer into it.
 */
#include "audio/PCMBuffer.h"

std::shared_ptr<PCMBuffer> PCMBuffer::make(const AudioFormat& format, uint32_t frameCapacity)
{
    if (!format.isValid())
        return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<PCMBuffer>(new PCMBuffer(format, frameCapacity));
}

PCMBuffer::PCMBuffer(const AudioFormat& format, uint32_t capacity)
    : format_(format)
    , capacity_(capacity)
{
    // Widened before multiplying, so a large capacity times the channel count does not wrap at 32
    // bits.
    const size_t n = size_t(capacity) * size_t(format.channels);
    switch (format.common) {
    case PCMCommonFormat::float32: f32_.assign(n, 0.0f); break;
    case PCMCommonFormat::int16: i16_.assign(n, 0); break;
    case PCMCommonFormat::int32: i32_.assign(n, 0); break;
    }
}

// Channels lie one after another, spaced by capacity and not by valid length: with a capacity of
// 480, channel 1 starts at element 480 even if fewer frames are valid. The const form reuses the
// non-const one, which changes nothing.
#define CHANNEL_ACCESSORS(T, name, store, fmt)                                                                         \
    T* PCMBuffer::name(int channel)                                                                                    \
    {                                                                                                                  \
        if (format_.common != PCMCommonFormat::fmt || channel < 0 || channel >= format_.channels)                      \
            return nullptr;                                                                                            \
        return store.data() + size_t(channel) * capacity_;                                                             \
    }                                                                                                                  \
    const T* PCMBuffer::name(int channel) const                                                                        \
    {                                                                                                                  \
        return const_cast<PCMBuffer*>(this)->name(channel);                                                            \
    }

CHANNEL_ACCESSORS(float, floatChannelData, f32_, float32)
CHANNEL_ACCESSORS(int16_t, int16ChannelData, i16_, int16)
CHANNEL_ACCESSORS(int32_t, int32ChannelData, i32_, int32)
#undef CHANNEL_ACCESSORS
