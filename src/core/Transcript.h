#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// One timed piece of text, as recognition hands it back and the history stores it.
struct Segment {
    QString text;
    float start = 0;
    float end = 0;
    std::optional<float> confidence;
    std::optional<std::int64_t> speaker;

    bool operator==(const Segment&) const = default;
};
size_t qHash(const Segment& segment, size_t seed = 0);

// The text and segments of one transcription.
struct Transcript {
    QString text;
    QList<Segment> segments;
};
