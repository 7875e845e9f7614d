#pragma once

// A helper window run as a child process; collects the lines it prints on its output.

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace e2e {

class HelperWindowProcess {
public:
    // accessible: the window is on the accessibility bus.
    HelperWindowProcess(const QString& program, const QStringList& arguments, QProcessEnvironment env,
                        bool accessible = true)
    {
        if (accessible)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
        });
        process_.start(program, arguments);
        process_.waitForStarted(5000);
    }
    ~HelperWindowProcess()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    HelperWindowProcess(const HelperWindowProcess&) = delete;
    HelperWindowProcess& operator=(const HelperWindowProcess&) = delete;

    bool waitForLine(const QString& line, std::chrono::milliseconds timeout)
    {
        return testsupport::waitFor([&] { return lines_.contains(line); }, timeout);
    }
    bool has(const QString& line) const { return lines_.contains(line); }
    // The rest of the last line that starts with prefix; empty when none does.
    QString lastWithPrefix(const QString& prefix) const
    {
        for (auto it = lines_.crbegin(); it != lines_.crend(); ++it)
            if (it->startsWith(prefix))
                return it->mid(prefix.size());
        return QString();
    }
    const QStringList& lines() const { return lines_; }

private:
    QProcess process_;
    QStringList lines_;
};

} // namespace e2e
