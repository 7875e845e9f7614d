/*
 * Hashes the fields that equality compares, with a presence flag so an absent optional differs
 * from zero.
 */
#include "core/Transcript.h"

#include <QHashFunctions>

size_t qHash(const Segment& segment, size_t seed)
{
    return qHashMulti(seed, segment.text, segment.start, segment.end, segment.confidence.has_value(),
                      segment.confidence.value_or(0.0f), segment.speaker.has_value(),
                      qint64(segment.speaker.value_or(0)));
}
