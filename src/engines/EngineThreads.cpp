#include "engines/EngineThreads.h"

#include <QThread>
#include <algorithm>

#include "settings/UserDefaults.h"

namespace EngineThreads {

int automaticCount(int processors)
{
    return std::clamp(processors - processors / 5, 1, 16);
}

int processorCount()
{
    return std::max(1, QThread::idealThreadCount());
}

static int stored(const char* key)
{
    const int v = UserDefaults::shared().intValue(QString::fromLatin1(key));
    return v > 0 ? std::min(v, 256) : 0;
}

int whisperThreads()
{
    const int v = stored(SettingsKey::whisperThreadCount);
    return v > 0 ? v : automaticCount(processorCount());
}

int llamaThreads()
{
    return llamaThreads(automaticCount(processorCount()));
}

int llamaThreads(int automatic)
{
    const int v = stored(SettingsKey::llamaThreadCount);
    return v > 0 ? v : std::max(1, automatic);
}

} // namespace EngineThreads
