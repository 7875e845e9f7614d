#pragma once

#include "history/RecordingMetadata.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

// One timed piece of a transcript, as every engine returns it: a recording's segment.
using TranscriptSegment = RecordingSegment;

// The text and segments of one transcription.
struct CloudTranscript {
    QString text;
    std::vector<TranscriptSegment> segments;
};

// Either a value or a typed error; what the cloud clients hand to their completions.
template <typename T, typename E> class Outcome {
public:
    Outcome(T value) : v_(std::move(value)) {}
    Outcome(E error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    const T& value() const { return std::get<0>(v_); }
    const E& error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};
