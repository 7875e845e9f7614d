#pragma once

#include "audio/SampleStore.h"

#include <memory>
#include <span>
#include <vector>

// The samples of one recording as they move along the road: a view over one buffer that
// the value keeps alive. Copies of the value share the buffer; no step copies the samples.
class RecordingSamples {
public:
    RecordingSamples() = default;

    // Takes the vector over without copying it.
    static RecordingSamples adopt(std::vector<float> samples);
    // Shares a recorder store's read without copying it.
    static RecordingSamples share(SharedSamples samples);

    std::span<const float> span() const { return view_; }
    operator std::span<const float>() const { return view_; }
    const float* data() const { return view_.data(); }
    size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    // What keeps the buffer alive, for holders that take the span alone.
    const std::shared_ptr<const void>& owner() const { return owner_; }
    // The samples from `from` on (all of them when from is past the end: none), same buffer.
    RecordingSamples from(size_t from) const;
    // The samples [begin, end) (clamped to the view), same buffer.
    RecordingSamples slice(size_t begin, size_t end) const;

private:
    std::shared_ptr<const void> owner_;
    std::span<const float> view_;
};
