/*
 * Formats each message completely, then hands it to the installed callback or writes it to
 * standard error. One mutex covers both delivery and the change of callback, so function and
 * context always match.
 */
#include "loftdiarize/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace loftdiarize {
namespace {

std::mutex logMutex;
LoftdiarizeLogCallback installedCallback = nullptr;
void* installedContext = nullptr;

// What begins a line of each level on standard error.
const char* linePrefix(LoftdiarizeLogLevel level)
{
    switch (level) {
    case LOFTDIARIZE_LOG_INFO: return "";
    case LOFTDIARIZE_LOG_WARNING: return "WARNING: ";
    case LOFTDIARIZE_LOG_ERROR: return "Error: ";
    case LOFTDIARIZE_LOG_DEBUG: return "";
    }
    return "Error: ";
}

} // namespace

void log(LoftdiarizeLogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // args stays fresh for the second.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // One byte more for the terminating zero; a failed or empty format leaves an empty string,
    // which is still delivered.
    std::vector<char> text(size_t(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);

    // Taken after formatting but held through the callback, so a callback that logs would lock
    // this mutex again.
    std::lock_guard lock(logMutex);
    if (installedCallback)
        installedCallback(level, text.data(), installedContext);
    else if (level != LOFTDIARIZE_LOG_DEBUG)
        std::fprintf(stderr, "%s%s\n", linePrefix(level), text.data());
}

// "Cannot open file." with path /a/b gives that text at level, then the debug line "Cannot open
// file: /a/b".
void logPath(LoftdiarizeLogLevel level, const char* text, const std::string& path)
{
    log(level, "%s", text);
    std::string subject(text);
    if (!subject.empty() && subject.back() == '.')
        subject.pop_back();
    log(LOFTDIARIZE_LOG_DEBUG, "%s: %s", subject.c_str(), path.c_str());
}

void setLogCallback(LoftdiarizeLogCallback callback, void* context)
{
    std::lock_guard lock(logMutex);
    installedCallback = callback;
    installedContext = context;
}

} // namespace loftdiarize
