#pragma once

#include "platform/system/ProcessorLoad.h"

#include <QString>

// The kernel's count of runnable tasks (procs_running in /proc/stat), less the caller: the
// median of readings over 16 ms, so that a task that holds a processor is counted and a
// short burst is not.
class RunQueueLoad final : public ProcessorLoad {
public:
    explicit RunQueueLoad(QString statPath = QStringLiteral("/proc/stat"));
    int busyProcessors() override;

    // procs_running of a /proc/stat text; none when the line is missing.
    static int runningTasks(const QByteArray& stat);

private:
    QString statPath_;
};
