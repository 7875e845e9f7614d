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

namespace {

// A window with the frame the window manager drew around it.
QRect withFrame(const ProgramWindow& window)
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList extents
        = commandOutput("xprop", {"-id", window.id, "_NET_FRAME_EXTENTS"}).section('=', 1).split(',');
    if (extents.size() != 4)
        return window.geometry;
    return window.geometry.adjusted(-extents[0].toInt(), -extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
}

} // namespace

// Two alerts of different sizes open at once (two files that are not there, handed over
// together): each one's message (its title and the text naming its file) stays readable,
// covered by no alert above it.
TEST(AlertStacking, TwoAlertsOfDifferentSizesEachKeepTheirMessageReadable)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket());
    const qint64 pid = program->processId();
    // The first one's long name makes its alert the wider one.
    const QString wide = QDir(session.root()).filePath("first-missing-" + QString(80, 'w') + ".wav");
    const QString narrow = QDir(session.root()).filePath("second-missing.wav");
    EXPECT_EQ(session.runToExit({wide, narrow}, 10s), std::optional<int>(0));
    std::vector<ProgramWindow> alerts;
    ASSERT_TRUE(waitFor(
        [&] {
            alerts = visibleWindows(pid);
            std::erase_if(alerts, [](const ProgramWindow& w) { return w.geometry.width() <= 64; }); // the tray icon
            return alerts.size() == 2;
        },
        20s))
        << windowList(pid).toStdString() << qPrintable(session.logs());
    EXPECT_NE(alerts[0].geometry.size(), alerts[1].geometry.size());

    // The lines of each message as a screen reader finds them, with their place on the screen.
    struct Line {
        QString text;
        QRectF frame;
    };
    std::vector<Line> lines;
    ASSERT_TRUE(waitFor(
        [&] {
            lines.clear();
            if (const AccessibleElement app = AccessibilityService::current().applicationElement(pid))
                visit(app, [&](const AccessibleElement& e) {
                    const QString name = nameOf(e);
                    const auto frame = e.extents();
                    if ((name == "Could not transcribe file" || name.endsWith(" is not a file")) && frame.ok()
                        && !frame.value().isEmpty())
                        lines.push_back({name, frame.value()});
                });
            return lines.size() == 4;
        },
        10s))
        << treeOf(pid).toStdString();
    const QStringList stack = stackingOrder();
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        const auto own = std::find_if(alerts.begin(), alerts.end(), [&](const ProgramWindow& w) {
            return w.geometry.contains(line.frame.center().toPoint());
        });
        ASSERT_NE(own, alerts.end());
        for (const ProgramWindow& other : alerts)
            if (other.id != own->id && stack.indexOf(other.id) > stack.indexOf(own->id)) {
                EXPECT_FALSE(withFrame(other).intersects(line.frame.toAlignedRect()))
                    << "covered by the alert above: line at " << line.frame.x() << "," << line.frame.y() << " "
                    << line.frame.width() << "x" << line.frame.height() << ", alert above at " << withFrame(other).x()
                    << "," << withFrame(other).y() << " " << withFrame(other).width() << "x"
                    << withFrame(other).height();
            }
    }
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
