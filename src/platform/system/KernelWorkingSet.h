#pragma once

#include "platform/system/WorkingSet.h"

// madvise(MADV_PAGEOUT) over the read-only file mappings listed in /proc/self/maps.
class KernelWorkingSet final : public WorkingSet {
public:
    bool releaseFilePages() override;
};
