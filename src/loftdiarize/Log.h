#pragma once

#include "loftdiarize/loftdiarize.h"

#include <string>

namespace loftdiarize {

// The library's messages go through here, never to standard output: to the callback
// installed with setLogCallback, else as a line on standard error that begins with
// "WARNING: " or "Error: " for those levels (debug lines are dropped then).
void log(LoftdiarizeLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// text at level, and the path it concerns on a debug line of its own: "<text>: <path>" (a
// trailing full stop of text left out). A profile's path holds the speaker's name.
void logPath(LoftdiarizeLogLevel level, const char* text, const std::string& path);

// Null restores the default. Serialised with the messages: a callback never runs twice at once.
void setLogCallback(LoftdiarizeLogCallback callback, void* context);

} // namespace loftdiarize
