#include "audio/SampleStore.h"

#include <algorithm>
#include <cstring>

void SampleStore::append(const float* samples, size_t count)
{
    if (count == 0 || !samples)
        return;
    std::shared_ptr<float[]> block;
    size_t size = 0;
    size_t capacity = 0;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        block = block_;
        size = size_;
        capacity = capacity_;
        generation = generation_;
    }
    if (size + count > capacity) {
        // A larger block; the old one lives on while reads hold it. Its first `size`
        // samples never change, so they are copied without the lock. Pages of the new
        // block past the copy stay untouched (and not resident) until written.
        const size_t grown = std::max({capacity * 2, size + count, initialCapacity});
        std::shared_ptr<float[]> larger(new float[grown]);
        if (size)
            std::memcpy(larger.get(), block.get(), size * sizeof(float));
        block = std::move(larger);
        capacity = grown;
    }
    // Past every read's end: no reader looks here.
    std::memcpy(block.get() + size, samples, count * sizeof(float));
    std::lock_guard lock(mutex_);
    if (generation != generation_)
        return;
    block_ = std::move(block);
    capacity_ = capacity;
    size_ = size + count;
}

SharedSamples SampleStore::read() const
{
    std::lock_guard lock(mutex_);
    return SharedSamples(block_, size_);
}

size_t SampleStore::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

void SampleStore::clear()
{
    std::lock_guard lock(mutex_);
    ++generation_;
    block_.reset();
    size_ = 0;
    capacity_ = 0;
}
