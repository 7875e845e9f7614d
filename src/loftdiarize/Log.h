#pragma once

#include "loftdiarize/loftdiarize.h"

namespace loftdiarize {

// The library's messages go through here, never to standard output: to the callback
// installed with setLogCallback, else as a line on standard error that begins with
// "WARNING: " or "Error: " for those levels.
void log(LoftdiarizeLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Null restores the default. Serialised with the messages: a callback never runs twice at once.
void setLogCallback(LoftdiarizeLogCallback callback, void* context);

} // namespace loftdiarize
