/*
 * Chooses the engines' thread counts: a stored setting wins, otherwise the processor count and the
 * current load decide.
 */
#include "engines/EngineThreads.h"

#include <QThread>
#include <algorithm>

#include "platform/system/ProcessorLoad.h"
#include "settings/UserDefaults.h"

namespace EngineThreads {

int automaticCount(int processors, int busy)
{
    // With 12 processors and 2 busy this gives 12 - 1 - 2 = 9; 32 idle ones give 29, cut to 16.
    return std::clamp(processors - processors / 10 - std::max(0, busy), 1, 16);
}

int automaticCount()
{
    return automaticCount(processorCount(), ProcessorLoad::current().busyProcessors());
}

int processorCount()
{
    return std::max(1, QThread::idealThreadCount());
}

static int stored(const char* key)
{
    const int v = UserDefaults::current().intValue(QString::fromLatin1(key));
    // Negative values count as unset; large ones stop at 256.
    return v > 0 ? std::min(v, 256) : 0;
}

int whisperThreads()
{
    const int v = stored(SettingsKey::whisperThreadCount);
    return v > 0 ? v : automaticCount();
}

int llamaThreads()
{
    return llamaThreads(automaticCount());
}

int llamaThreads(int automatic)
{
    const int v = stored(SettingsKey::llamaThreadCount);
    return v > 0 ? v : std::max(1, automatic);
}

} // namespace EngineThreads
