#include "audio/SampleStore.h"

#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// A block of its own mapping: freeing it gives the memory back to the system at once
// (a heap block could stay resident), and pages past what was written are never touched.
std::shared_ptr<float[]> mapBlock(size_t count)
{
    const size_t bytes = count * sizeof(float);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return std::shared_ptr<float[]>(static_cast<float*>(p), [bytes](float* q) { munmap(q, bytes); });
}

} // namespace

struct SampleStore::State {
    mutable std::mutex mutex;
    mutable std::condition_variable grown;
    std::shared_ptr<float[]> block;
    size_t size = 0;
    size_t capacity = 0;
    uint64_t generation = 0; // counts clears: work that overlapped one is dropped
    // The next block, made on the pool: its first `nextFilled` samples are copied.
    bool growing = false;
    std::shared_ptr<float[]> next;
    size_t nextCapacity = 0;
    size_t nextFilled = 0;
};

SampleStore::SampleStore()
    : d_(std::make_shared<State>())
{
}

void SampleStore::append(const float* samples, size_t count)
{
    if (count == 0 || !samples)
        return;
    std::shared_ptr<float[]> block;
    std::shared_ptr<float[]> next;
    size_t size = 0;
    size_t capacity = 0;
    size_t nextCapacity = 0;
    size_t nextFilled = 0;
    uint64_t generation = 0;
    {
        std::lock_guard lock(d_->mutex);
        block = d_->block;
        size = d_->size;
        capacity = d_->capacity;
        generation = d_->generation;
        if (d_->next && !d_->growing) {
            next = std::move(d_->next);
            nextCapacity = d_->nextCapacity;
            nextFilled = d_->nextFilled;
        }
    }
    if (next) {
        // The grown block holds the samples up to nextFilled; the rest came in since.
        std::memcpy(next.get() + nextFilled, block.get() + nextFilled, (size - nextFilled) * sizeof(float));
        block = std::move(next);
        capacity = nextCapacity;
    }
    if (size + count > capacity) {
        // Full before the pool was done (or the first block): grow here.
        const size_t grown = std::max({capacity * 2, size + count, initialCapacity});
        std::shared_ptr<float[]> larger = mapBlock(grown);
        if (size)
            std::memcpy(larger.get(), block.get(), size * sizeof(float));
        block = std::move(larger);
        capacity = grown;
    }
    // Past every read's end: no reader looks here.
    std::memcpy(block.get() + size, samples, count * sizeof(float));
    const size_t filled = size + count;

    std::lock_guard lock(d_->mutex);
    if (generation != d_->generation)
        return;
    if (d_->next && d_->nextCapacity <= capacity)
        d_->next.reset(); // made for a block that this one replaced
    d_->block = block;
    d_->capacity = capacity;
    d_->size = filled;
    if (filled > capacity / 2 && !d_->growing && !d_->next) {
        // Its first `filled` samples never change: the pool copies them into a block twice
        // the size while appends go on into this one.
        d_->growing = true;
        std::weak_ptr<State> weak = d_;
        QThreadPool::globalInstance()->start([weak, block, filled, capacity, generation] {
            std::shared_ptr<float[]> larger;
            try {
                larger = mapBlock(capacity * 2);
                std::memcpy(larger.get(), block.get(), filled * sizeof(float));
            } catch (const std::bad_alloc&) {
                larger.reset(); // the appending thread grows by itself when it must
            }
            const auto d = weak.lock();
            if (!d)
                return;
            std::lock_guard lock(d->mutex);
            d->growing = false;
            if (larger && generation == d->generation && d->capacity == capacity) {
                d->next = std::move(larger);
                d->nextCapacity = capacity * 2;
                d->nextFilled = filled;
            }
            d->grown.notify_all();
        });
    }
}

SharedSamples SampleStore::read() const
{
    std::lock_guard lock(d_->mutex);
    return SharedSamples(d_->block, d_->size);
}

size_t SampleStore::size() const
{
    std::lock_guard lock(d_->mutex);
    return d_->size;
}

void SampleStore::clear()
{
    std::lock_guard lock(d_->mutex);
    ++d_->generation;
    d_->block.reset();
    d_->next.reset();
    d_->size = 0;
    d_->capacity = 0;
}

void SampleStore::waitForGrowth() const
{
    std::unique_lock lock(d_->mutex);
    d_->grown.wait(lock, [this] { return !d_->growing; });
}
