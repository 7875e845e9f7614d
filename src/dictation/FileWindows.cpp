/*
 * Stateless helpers for recognising long audio window by window: one picks a quiet place to cut,
 * one merges a window's transcript into the running one, one words a sample count.
 */
#include "dictation/FileWindows.h"

#include <limits>

namespace filewindows {

size_t quietCut(std::span<const float> samples, size_t searchFrom)
{
    constexpr size_t frame = size_t(sampleRate / 10);
    size_t best = samples.size();
    double quietest = std::numeric_limits<double>::infinity();
    // Frames lie side by side, so a tail shorter than 1600 samples is not measured.
    for (size_t at = searchFrom; at + frame <= samples.size(); at += frame) {
        double energy = 0;
        for (size_t i = at; i < at + frame; ++i)
            energy += double(samples[i]) * double(samples[i]);
        if (energy < quietest) {
            quietest = energy;
            // A quietest frame starting at 3200 gives a cut at 4000.
            best = at + frame / 2;
        }
    }
    return best;
}

void appendWindow(Transcript& joined, const Transcript& window, double offsetSeconds)
{
    const float offset = float(offsetSeconds);
    for (Segment segment : window.segments) {
        segment.start += offset;
        segment.end += offset;
        joined.segments.push_back(std::move(segment));
    }
    // Segments are already added by now; front() below needs a non-empty text.
    if (window.text.isEmpty())
        return;
    if (!joined.text.isEmpty() && !joined.text.back().isSpace() && !window.text.front().isSpace())
        joined.text += QLatin1Char(' ');
    joined.text += window.text;
}

QString spokenLength(qint64 samples)
{
    // Each division rounds down: 7509 s becomes 125 min, worded "2 h 5 min".
    const qint64 seconds = samples / sampleRate;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace filewindows
