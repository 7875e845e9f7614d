#include "platform/system/RunQueueLoad.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <vector>
#include <thread>

RunQueueLoad::RunQueueLoad(QString statPath)
    : statPath_(std::move(statPath))
{
}

int RunQueueLoad::runningTasks(const QByteArray& stat)
{
    static const QByteArray key("procs_running ");
    for (const QByteArray& line : stat.split('\n'))
        if (line.startsWith(key)) {
            bool ok = false;
            const int n = line.mid(key.size()).trimmed().toInt(&ok);
            return ok && n >= 0 ? n : -1;
        }
    return -1;
}

int RunQueueLoad::busyProcessors()
{
    constexpr int kReadings = 9;
    std::vector<int> readings;
    readings.reserve(kReadings);
    for (int i = 0; i < kReadings; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QFile file(statPath_);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const int running = runningTasks(file.readAll());
        if (running < 0)
            return 0;
        readings.push_back(running);
    }
    std::nth_element(readings.begin(), readings.begin() + kReadings / 2, readings.end());
    // The reading thread itself is one of the runnable tasks.
    return std::max(0, readings[kReadings / 2] - 1);
}
