#pragma once

// The pieces of a long file's transcription: where its windows end, how their
// transcripts join, and how long things are in words.

#include "core/Transcript.h"

#include <QString>
#include <span>

namespace filewindows {

// Sample rate of every window.
inline constexpr qint64 sampleRate = 16000;

// The window's end within samples: the middle of its quietest 0.1 s from searchFrom on
// (the first such when several are equally quiet); samples.size() when there is no whole
// 0.1 s to search.
size_t quietCut(std::span<const float> samples, size_t searchFrom);

// Appends a window's transcript whose times count from offsetSeconds: the times are moved
// by the offset, and the texts are joined with a space where neither side has one.
void appendWindow(Transcript& joined, const Transcript& window, double offsetSeconds);

// "2 h 5 min", "45 min", "12 s": a length for a message.
QString spokenLength(qint64 samples);

} // namespace filewindows
