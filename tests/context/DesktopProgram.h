#pragma once

// A program of the test session's desktop, started for a test and ended with it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <unistd.h>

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

// Chromium's arguments for a profile of its own in profileDir, without first-run pages,
// background traffic or a sandbox it cannot have as root.
inline QStringList chromiumArguments(const QString& profileDir)
{
    QStringList args{
        "--no-first-run", "--disable-background-networking", "--disable-component-update",   "--disable-sync",
        "--disable-gpu",  "--password-store=basic",          "--user-data-dir=" + profileDir};
    if (geteuid() == 0)
        args << "--no-sandbox";
    return args;
}

// Firefox's arguments for a profile of its own in profileDir (made there, without first-run
// pages and prompts), showing url.
inline QStringList firefoxArguments(const QString& profileDir, const QString& url)
{
    QDir().mkpath(profileDir);
    QFile prefs(QDir(profileDir).filePath("user.js"));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n");
    return {"--no-remote", "--profile", profileDir, url};
}
