#include "platform/system/KernelWorkingSet.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/mman.h>
#include <vector>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace {

struct Map {
    uintptr_t begin = 0, end = 0;
    char permissions[5] = {};
    std::string path;
};

std::vector<Map> ownMaps()
{
    std::vector<Map> maps;
    FILE* file = std::fopen("/proc/self/maps", "re");
    if (!file)
        return maps;
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, file)) {
        Map m;
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &m.begin, &m.end, m.permissions, &pathAt) < 3)
            continue;
        m.path = line + pathAt;
        while (!m.path.empty() && (m.path.back() == '\n' || m.path.back() == ' '))
            m.path.pop_back();
        maps.push_back(std::move(m));
    }
    std::fclose(file);
    return maps;
}

} // namespace

bool KernelWorkingSet::releaseFilePages()
{
    const std::vector<Map> maps = ownMaps();
    if (maps.empty())
        return false;
    // The program and its libraries are the files mapped executable; data files such as a
    // language model's weights keep their pages.
    std::set<std::string> code;
    for (const Map& m : maps)
        if (m.permissions[2] == 'x' && !m.path.empty() && m.path.front() == '/')
            code.insert(m.path);
    bool ok = true;
    for (const Map& m : maps) {
        // Never a writable map: its pages may hold data no file has.
        if (m.permissions[1] == 'w' || m.permissions[3] != 'p' || !code.count(m.path))
            continue;
        if (madvise(reinterpret_cast<void*>(m.begin), m.end - m.begin, MADV_PAGEOUT) != 0 && errno != ENOMEM)
            ok = false; // ENOMEM: the map went away meanwhile
    }
    return ok;
}
