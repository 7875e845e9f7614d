/*
 * Turns per-window cluster labels into speaker segments and cleans them up. labelSegments builds
 * segments in sample positions, segmentsToSeconds converts them, and the merge and drop steps work
 * on whatever unit the segments are in, so tolerance and minimum must use the same one.
 * identifySpeakers then replaces numeric cluster labels with names from profile files, using
 * matchSpeakerProfile to choose the cluster for each. It compares labels as decimal text, so it
 * has to see them as labelSegments wrote them.
 */
#include "loftdiarize/pipeline/Segments.h"

#include "loftdiarize/clustering/Affinity.h"
#include "loftdiarize/pipeline/SpeakerProfiles.h"
#include "loftdiarize/Log.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace loftdiarize {

// Walks the windows in order and either extends the last segment or starts a new one. Windows need
// to come sorted by time, because each is compared only with the segment before it. When the two
// lists differ in length, the surplus of the longer one is ignored.
std::vector<SpeakerSegment> labelSegments(const std::vector<int32_t>& labels,
                                          const std::vector<EmbeddingWindow>& windows)
{
    std::vector<SpeakerSegment> out;
    const size_t count = std::min(labels.size(), windows.size());
    if (count == 0)
        return out;
    out.push_back({float(windows[0].start), float(windows[0].end), std::to_string(labels[0])});
    std::vector<int32_t> lastLabel{labels[0]};
    for (size_t i = 1; i < count; ++i) {
        SpeakerSegment& last = out.back();
        const float start = float(windows[i].start);
        const float end = float(windows[i].end);
        // Windows that just touch count as connected too, so equal labels join without a gap.
        if (last.end >= start) {
            if (lastLabel.back() == labels[i]) {
                last.end = end;
            } else {
                // Two speakers share an overlap half and half. With windows 0 to 100 and 60 to 160
                // the overlap is 40, so the first segment ends at 80 and the second starts there.
                // An odd overlap rounds down: 5 gives 2.
                const int64_t overlap = int64_t(last.end - start);
                const float boundary = float(int64_t(windows[i].start) + overlap / 2);
                // Must be set before the push_back below, which may reallocate out and leave the
                // reference last dangling.
                last.end = boundary;
                out.push_back({boundary, end, std::to_string(labels[i])});
                lastLabel.push_back(labels[i]);
            }
        } else {
            out.push_back({start, end, std::to_string(labels[i])});
            lastLabel.push_back(labels[i]);
        }
    }
    return out;
}

std::vector<SpeakerSegment> segmentsToSeconds(std::vector<SpeakerSegment> segments, float sampleRate)
{
    for (auto& s : segments) {
        s.start /= sampleRate;
        s.end /= sampleRate;
    }
    return segments;
}

// Joins a segment to its direct predecessor when both have the same label and the gap is at most
// tolerance. With tolerance 0.5, 0 to 1 and 1.4 to 2 become 0 to 2. A different speaker in between
// prevents the join.
std::vector<SpeakerSegment> mergeSameSpeakerSegments(const std::vector<SpeakerSegment>& segments, float tolerance)
{
    std::vector<SpeakerSegment> out;
    for (const auto& s : segments) {
        if (!out.empty() && s.label == out.back().label && s.start <= out.back().end + tolerance)
            out.back().end = s.end;
        else
            out.push_back(s);
    }
    return out;
}

std::vector<SpeakerSegment> dropShortSegments(std::vector<SpeakerSegment> segments, double minimum)
{
    // A segment exactly as long as minimum stays.
    std::erase_if(segments, [minimum](const SpeakerSegment& s) { return double(s.end - s.start) < minimum; });
    return segments;
}

// Averages the profile rows into one vector, compares it with every embedding and lets the similar
// ones vote with their cluster label. Returns -1 when there is no convincing match. Profile and
// embeddings need the same dimension, which identifySpeakers checks beforehand.
int32_t matchSpeakerProfile(const std::vector<std::vector<float>>& profile,
                            const std::vector<std::vector<float>>& embeddings, const std::vector<int32_t>& labels,
                            int32_t minimumHits)
{
    const Matrix p = toEigenMatrix(profile);
    const Matrix e = toEigenMatrix(embeddings);
    if (p.rows() == 0)
        return -1;
    const Matrix mean = p.colwise().mean();
    const Matrix s = cosineSimilarityMatrix(mean, e, 3.5e-4f, false);
    std::map<int32_t, int32_t> tally;
    int32_t hits = 0;
    for (Eigen::Index j = 0; j < s.cols(); ++j) {
        if (s(0, j) > 0.75f) {
            ++hits;
            if (size_t(j) < labels.size())
                ++tally[labels[size_t(j)]];
        }
    }
    // An embedding without a label counts as a hit but casts no vote, so the tally can be empty
    // although hits is not zero.
    if (hits == 0 || hits < minimumHits || tally.empty())
        return -1;
    int32_t best = -1, bestCount = -1;
    for (const auto& [label, count] : tally) // ties go to the smaller label
        if (count > bestCount) {
            best = label;
            bestCount = count;
        }
    return best;
}

std::vector<SpeakerSegment> identifySpeakers(std::vector<SpeakerSegment> segments,
                                             const std::vector<std::vector<float>>& embeddings,
                                             const std::vector<int32_t>& labels, int32_t minimumHits,
                                             const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (folder.empty() || !fs::is_directory(folder, error)) {
        logPath(LOFTDIARIZE_LOG_WARNING,
                "Specified speaker profile directory does not exist, returning IDed labels, please provide an "
                "accurate path",
                folder);
        return segments;
    }
    // With no embeddings the dimension is 0, so a profile with real vectors is skipped below.
    const size_t dimension = embeddings.empty() ? 0 : embeddings.front().size();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path name = entry.path().filename();
        if (name.extension() != ".speaker")
            continue;
        const std::string path = folder + "/" + name.string();
        const auto profile = readEmbeddingFile(path);
        if (profile.empty() || profile.front().size() != dimension) {
            logPath(LOFTDIARIZE_LOG_WARNING, "Skipping a speaker profile that cannot be used", path);
            continue;
        }
        const int32_t cluster = matchSpeakerProfile(profile, embeddings, labels, minimumHits);
        if (cluster == -1)
            continue;
        const std::string text = name.string();
        const std::string speaker = text.substr(0, text.find('.'));
        const std::string numeric = std::to_string(cluster);
        // The first profile to match a cluster names it: afterwards no segment carries the number,
        // unless a profile's name is that same number. Directory order is unspecified, so which of
        // two matching profiles comes first is not fixed.
        for (auto& s : segments)
            if (s.label == numeric)
                s.label = speaker;
    }
    return segments;
}

} // namespace loftdiarize
