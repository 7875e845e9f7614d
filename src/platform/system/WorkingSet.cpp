#include "platform/system/WorkingSet.h"
#include "platform/system/KernelWorkingSet.h"

namespace {

WorkingSet* installed = nullptr;

} // namespace

WorkingSet& WorkingSet::current()
{
    static KernelWorkingSet standard;
    return installed ? *installed : standard;
}

void WorkingSet::install(WorkingSet* set)
{
    installed = set;
}
