#include "platform/system/ProcessorLoad.h"
#include "platform/system/RunQueueLoad.h"

namespace {

ProcessorLoad* installed = nullptr;

} // namespace

ProcessorLoad& ProcessorLoad::current()
{
    static RunQueueLoad standard;
    return installed ? *installed : standard;
}

void ProcessorLoad::install(ProcessorLoad* load)
{
    installed = load;
}
