/*
 * Builds sample values that pair a span with a type-erased owner of the memory behind it, so a cut
 * moves only the span.
 */
#include "dictation/RecordingSamples.h"

#include <algorithm>

RecordingSamples RecordingSamples::adopt(std::vector<float> samples)
{
    auto owner = std::make_shared<const std::vector<float>>(std::move(samples));
    RecordingSamples out;
    // The view must be taken while owner still points at the vector; the move below empties it.
    out.view_ = std::span<const float>(owner->data(), owner->size());
    out.owner_ = std::move(owner);
    return out;
}

RecordingSamples RecordingSamples::share(SharedSamples samples)
{
    auto owner = std::make_shared<const SharedSamples>(std::move(samples));
    RecordingSamples out;
    out.view_ = owner->span();
    out.owner_ = std::move(owner);
    return out;
}

RecordingSamples RecordingSamples::from(size_t from) const
{
    RecordingSamples out = *this;
    out.view_ = view_.subspan(std::min(from, view_.size()));
    return out;
}

RecordingSamples RecordingSamples::slice(size_t begin, size_t end) const
{
    RecordingSamples out = *this;
    end = std::min(end, view_.size());
    // With end clamped first, a reversed range such as slice(5, 3) becomes empty.
    begin = std::min(begin, end);
    out.view_ = view_.subspan(begin, end - begin);
    return out;
}
