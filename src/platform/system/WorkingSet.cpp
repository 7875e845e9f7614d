/*
 * Supplies the default working set, one KernelWorkingSet shared by all callers.
 */
#include "platform/system/WorkingSet.h"
#include "platform/system/KernelWorkingSet.h"

WorkingSet& WorkingSet::standard()
{
    static KernelWorkingSet standard;
    return standard;
}
