#pragma once

#include <QString>
#include <optional>
#include <variant>
#include <vector>

// One timed piece of a transcript, as every cloud engine returns it (the fields of a
// recording's segment: text, start, end in seconds, optional confidence and speaker).
struct TranscriptSegment {
    QString text;
    float start = 0;
    float end = 0;
    std::optional<float> confidence;
    std::optional<int> speaker;

    bool operator==(const TranscriptSegment&) const = default;
};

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
