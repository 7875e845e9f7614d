#pragma once

// What a model's download progress means, the one rule for every view: 1.0 once the file is
// in place; a transfer that runs stays above 0 and below 1; 0 when idle.
namespace downloadprogress {

inline constexpr double downloaded = 1.0;

inline bool isDownloaded(double progress)
{
    return progress >= downloaded;
}

inline bool isDownloading(double progress)
{
    return progress > 0.0 && !isDownloaded(progress);
}

} // namespace downloadprogress
