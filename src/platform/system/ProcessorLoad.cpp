/*
 * Supplies the default load reading, one RunQueueLoad shared by all callers.
 */
#include "platform/system/ProcessorLoad.h"
#include "platform/system/RunQueueLoad.h"

ProcessorLoad& ProcessorLoad::standard()
{
    static RunQueueLoad standard;
    return standard;
}
