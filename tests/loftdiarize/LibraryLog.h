#pragma once

#include "loftdiarize/loftdiarize.h"

#include <optional>
#include <string>
#include <vector>

namespace loftdiarizetest {

// Collects the library's messages (its log callback) while alive; the default comes back after.
class LibraryLog {
public:
    struct Line {
        LoftdiarizeLogLevel level;
        std::string text;
    };
    LibraryLog() { loftdiarize_set_log_callback(&LibraryLog::collect, this); }
    ~LibraryLog() { loftdiarize_set_log_callback(nullptr, nullptr); }
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    bool contains(const std::string& text) const
    {
        for (const Line& line : lines)
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Whether a line above debug holds text: what may reach the system log.
    bool publicLineHolds(const std::string& text) const
    {
        for (const Line& line : lines)
            if (line.level != LOFTDIARIZE_LOG_DEBUG && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The level of the first message holding text; none when no message holds it.
    std::optional<LoftdiarizeLogLevel> levelOf(const std::string& text) const
    {
        for (const Line& line : lines)
            if (line.text.find(text) != std::string::npos)
                return line.level;
        return std::nullopt;
    }
    std::vector<Line> lines;

private:
    static void collect(LoftdiarizeLogLevel level, const char* message, void* self)
    {
        static_cast<LibraryLog*>(self)->lines.push_back({level, message});
    }
};

} // namespace loftdiarizetest
