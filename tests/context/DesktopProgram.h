#pragma once

// A program of the test session's desktop, started for a test and ended with it.

#include <QProcess>

class DesktopProgram {
public:
    // Its output goes to log (none: dropped).
    DesktopProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   const QString& log = QString())
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(log.isEmpty() ? QProcess::nullDevice() : log);
        process_.start(program, args);
        process_.waitForStarted(10000);
    }
    ~DesktopProgram()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};
