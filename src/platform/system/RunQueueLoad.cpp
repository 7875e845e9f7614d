/*
 * Estimates how many processors other processes keep busy. Each reading takes the system's count
 * of running tasks and subtracts this process's own running threads; busyProcessors() returns the
 * median of several.
 */
#include "platform/system/RunQueueLoad.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

QByteArray readAll(const QString& path, bool* ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

} // namespace

RunQueueLoad::RunQueueLoad(QString statPath, QString ownTasks)
    : statPath_(std::move(statPath))
    , ownTasks_(std::move(ownTasks))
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

bool RunQueueLoad::isRunning(const QByteArray& taskStat)
{
    // "TID (name) S …": the name may hold blanks and parentheses; the state follows the last ')'.
    const qsizetype close = taskStat.lastIndexOf(')');
    // In "12 (a) b) R 1" the last ')' is followed by a blank and then the state. A thread that has
    // ended gives empty text and counts as not running.
    return close >= 0 && close + 2 < taskStat.size() && taskStat.at(close + 2) == 'R';
}

int RunQueueLoad::otherRunningTasks() const
{
    bool ok = false;
    const int running = runningTasks(readAll(statPath_, &ok));
    if (!ok || running < 0)
        return -1;
    int own = 0;
    const QStringList tasks = QDir(ownTasks_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks)
        if (isRunning(readAll(ownTasks_ + QLatin1Char('/') + task + QStringLiteral("/stat"))))
            ++own;
    // The two counts are taken at slightly different moments, so own may exceed running. With 5
    // running and 2 own, 3 are left.
    return std::max(0, running - own);
}

int RunQueueLoad::busyProcessors()
{
    constexpr int kReadings = 9;
    std::vector<int> readings;
    readings.reserve(kReadings);
    // Nine readings have eight pauses of 2 ms between them. One failed reading makes the whole
    // result 0.
    for (int i = 0; i < kReadings; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int other = otherRunningTasks();
        if (other < 0)
            return 0;
        readings.push_back(other);
    }
    // Readings of 0 0 3 0 0 3 0 0 0 give 0; five or more of 3 would give 3.
    std::nth_element(readings.begin(), readings.begin() + kReadings / 2, readings.end());
    return readings[kReadings / 2];
}
