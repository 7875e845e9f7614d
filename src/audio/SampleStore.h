#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// A read of a sample store: the first size() samples as they were when it was taken. It
// shares the store's memory (no copy) and stays valid and unchanged while the store
// grows or is reset.
class SharedSamples {
public:
    SharedSamples() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const float* data() const { return block_.get(); }
    const float* begin() const { return data(); }
    const float* end() const { return data() + size_; }
    float operator[](size_t i) const { return block_[i]; }
    float back() const { return block_[size_ - 1]; }

    std::span<const float> span() const { return {data(), size_}; }
    operator std::span<const float>() const { return span(); }
    // A copy, for callers that need a vector of their own.
    std::vector<float> toVector() const { return {begin(), end()}; }
    operator std::vector<float>() const { return toVector(); }

    friend bool operator==(const SharedSamples& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SharedSamples& a, const SharedSamples& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    friend class SampleStore;
    SharedSamples(std::shared_ptr<const float[]> block, size_t size)
        : block_(std::move(block))
        , size_(size)
    {
    }
    std::shared_ptr<const float[]> block_;
    size_t size_ = 0;
};

// Samples of one source, appended by one thread and read by any: each sample is held
// once. The samples live in one block that grows by doubling; a read shares the block,
// and the writer only writes past what any read can see, so a read never copies. The
// larger block is made and filled on the thread pool once the block is half full, so the
// appending (capture) thread copies only what came in meanwhile.
class SampleStore {
public:
    static constexpr size_t initialCapacity = 16000 * 30; // 30 s at 16 kHz

    SampleStore();

    // From the one appending thread.
    void append(const float* samples, size_t count);
    // Any thread.
    SharedSamples read() const;
    size_t size() const;
    // Drops the samples; reads taken before keep theirs.
    void clear();
    // Waits for a growth under way on the thread pool (for tests and benchmarks).
    void waitForGrowth() const;

private:
    struct State;
    std::shared_ptr<State> d_;
};
