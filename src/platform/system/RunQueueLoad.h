#pragma once

#include "platform/system/ProcessorLoad.h"

#include <QByteArray>
#include <QString>

// The kernel's runnable tasks (procs_running in /proc/stat) that belong to other processes:
// the threads of this one (their own pools still spinning after a run, the caller) are not
// other work. The median of readings over 16 ms, so that a task that holds a processor is
// counted and a short burst is not.
class RunQueueLoad final : public ProcessorLoad {
public:
    explicit RunQueueLoad(QString statPath = QStringLiteral("/proc/stat"),
                          QString ownTasks = QStringLiteral("/proc/self/task"));
    int busyProcessors() override;

    // procs_running of a /proc/stat text; -1 when the line is missing.
    static int runningTasks(const QByteArray& stat);
    // Whether a /proc/PID/task/TID/stat text describes a running task.
    static bool isRunning(const QByteArray& taskStat);

private:
    // One reading; -1 when the system's count cannot be read.
    int otherRunningTasks() const;

    QString statPath_;
    QString ownTasks_;
};
