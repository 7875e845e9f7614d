#pragma once

// The resident memory of a process, as /proc tells it.

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace testsupport {

// kB of a field of a process's status ("VmRSS:", "VmHWM:"), this process's when pid is
// 0; -1 once the process is gone.
inline long statusKb(const char* field, qint64 pid = 0)
{
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts this process's peak (VmHWM) again from its resident size now.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace testsupport
