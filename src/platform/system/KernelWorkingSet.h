#pragma once

#include "platform/system/WorkingSet.h"

// madvise(MADV_PAGEOUT) over the read-only maps of the files /proc/self/maps shows mapped
// executable.
class KernelWorkingSet final : public WorkingSet {
public:
    bool releaseFilePages() override;
};
