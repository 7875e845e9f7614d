// An alert raised while the recording window shows is not hidden under it.

#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

TEST(AlertStacking, AnAlertRaisedDuringARecordingShowsAboveTheRecordingWindow)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    const qint64 pid = program->processId();
    const auto shown = [&] {
        std::vector<ProgramWindow> windows = visibleWindows(pid);
        std::erase_if(windows, [](const ProgramWindow& w) { return w.geometry.width() <= 64; }); // the tray icon
        return windows;
    };

    EXPECT_EQ(session.runToExit({"sayloft://record"}, 10s), std::optional<int>(0));
    std::optional<ProgramWindow> recordingWindow;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto windows = shown();
            if (windows.size() == 1)
                recordingWindow = windows.front();
            return recordingWindow.has_value() && session.recordingFolders().size() == 1;
        },
        20s))
        << "the recording window: " << windowList(pid).toStdString() << qPrintable(session.logs());
    EXPECT_FALSE(session.outputOf(program).contains("requestActivate")) << session.outputOf(program).toStdString();

    // A file that is not there: the program answers with an alert.
    EXPECT_EQ(session.runToExit({QDir(session.root()).filePath("missing.wav")}, 10s), std::optional<int>(0));
    std::optional<ProgramWindow> alert;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const ProgramWindow& w : shown())
                if (w.id != recordingWindow->id)
                    alert = w;
            return alert.has_value();
        },
        10s))
        << windowList(pid).toStdString();
    EXPECT_TRUE(waitFor([&] { return textsOf(pid).contains("Could not transcribe file"); }, 10s));

    QStringList stack;
    EXPECT_TRUE(waitFor(
        [&] {
            stack = stackingOrder();
            return stack.indexOf(alert->id) > stack.indexOf(recordingWindow->id)
                && stack.indexOf(recordingWindow->id) >= 0;
        },
        5s))
        << "bottom to top: " << stack.join(' ').toStdString() << "; alert " << alert->id.toStdString()
        << ", recording window " << recordingWindow->id.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running);
}

// Two alerts open at once (two files that are not there, handed over together): the second
// opens offset from the first, not exactly over it.
TEST(AlertStacking, TwoAlertsOpenOffsetFromEachOther)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    const qint64 pid = program->processId();
    EXPECT_EQ(session.runToExit({QDir(session.root()).filePath("first-missing.wav"),
                                 QDir(session.root()).filePath("second-missing.wav")},
                                10s),
              std::optional<int>(0));
    std::vector<ProgramWindow> alerts;
    ASSERT_TRUE(waitFor(
        [&] {
            alerts = visibleWindows(pid);
            std::erase_if(alerts, [](const ProgramWindow& w) { return w.geometry.width() <= 64; }); // the tray icon
            return alerts.size() == 2;
        },
        20s))
        << windowList(pid).toStdString() << qPrintable(session.logs());
    EXPECT_NE(alerts[0].geometry.topLeft(), alerts[1].geometry.topLeft())
        << "both at " << alerts[0].geometry.x() << "," << alerts[0].geometry.y();
    EXPECT_EQ(program->state(), QProcess::Running);
}

// A file that cannot be read: its alert names it, and no line of the program's warnings
// and errors (which go to the system log) carries its name, which is the user's content.
TEST(AlertStacking, AnUnreadableFileIsNamedInItsAlertButNotInTheSystemLog)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    const qint64 pid = program->processId();
    const QString name = QStringLiteral("private-name-4711.wav");
    ASSERT_TRUE(session.writeAppFile(name, QByteArray("this is not a sound file\n").repeated(64)));
    const QString path = QDir(session.appFolderPath()).filePath(name);
    EXPECT_EQ(session.runToExit({path}, 10s), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return textsOf(pid).join('\n').contains(name); }, 30s))
        << "the alert names the file: " << textsOf(pid).join(" | ").toStdString() << qPrintable(session.logs());
    for (const QString& line : session.outputOf(program).split('\n')) {
        if (line.startsWith("[sayloft] warning") || line.startsWith("[sayloft] error")) {
            EXPECT_FALSE(line.contains("private-name-4711")) << line.toStdString();
        }
    }
    EXPECT_EQ(program->state(), QProcess::Running);
}
