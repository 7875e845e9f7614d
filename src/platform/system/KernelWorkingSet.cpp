#include "platform/system/KernelWorkingSet.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

bool KernelWorkingSet::releaseFilePages()
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    bool ok = true;
    char line[4096 + 128];
    while (std::fgets(line, sizeof line, maps)) {
        uintptr_t begin = 0, end = 0;
        char permissions[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &begin, &end, permissions, &pathAt) < 3)
            continue;
        // Private maps of files only (not [heap], anonymous or shared memory, nor a device),
        // never a writable one: its pages may hold data no file has.
        if (line[pathAt] != '/' || permissions[1] == 'w' || permissions[3] != 'p'
            || std::strncmp(line + pathAt, "/dev/", 5) == 0)
            continue;
        if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_PAGEOUT) != 0 && errno != ENOMEM)
            ok = false; // ENOMEM: the map went away meanwhile
    }
    std::fclose(maps);
    return ok;
}
