#pragma once

#include "loftdiarize/pipeline/RecordingProcessor.h"

#include <string>
#include <vector>

namespace loftdiarize {

struct SpeakerSegment {
    float start = 0;
    float end = 0;
    std::string label;
    bool operator==(const SpeakerSegment& o) const { return start == o.start && end == o.end && label == o.label; }
};

// Per-window labels to segments in sample positions; empty when there is no label or window.
std::vector<SpeakerSegment> labelSegments(const std::vector<int32_t>& labels,
                                          const std::vector<EmbeddingWindow>& windows);
std::vector<SpeakerSegment> segmentsToSeconds(std::vector<SpeakerSegment> segments, float sampleRate);
std::vector<SpeakerSegment> mergeSameSpeakerSegments(const std::vector<SpeakerSegment>& segments, float tolerance);
std::vector<SpeakerSegment> dropShortSegments(std::vector<SpeakerSegment> segments, double minimum);

// Renames clusters that match a profile in folder; unreadable or mismatched profiles are
// skipped with a warning.
std::vector<SpeakerSegment> identifySpeakers(std::vector<SpeakerSegment> segments,
                                             const std::vector<std::vector<float>>& embeddings,
                                             const std::vector<int32_t>& labels, int32_t minimumHits,
                                             const std::string& folder);
int32_t matchSpeakerProfile(const std::vector<std::vector<float>>& profile,
                            const std::vector<std::vector<float>>& embeddings, const std::vector<int32_t>& labels,
                            int32_t minimumHits);

} // namespace loftdiarize
