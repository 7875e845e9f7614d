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

    const std::optional<ProgramWindow> recordingWindow = session.recordThroughTheLink(pid);
    ASSERT_TRUE(recordingWindow) << "the recording window: " << windowList(pid).toStdString()
                                 << qPrintable(session.logs());
    EXPECT_FALSE(session.outputOf(program).contains("requestActivate")) << session.outputOf(program).toStdString();

    // A file that is not there: the program answers with an alert.
    EXPECT_EQ(session.runToExit({QDir(session.root()).filePath("missing.wav")}, kStartBound), std::optional<int>(0));
    std::optional<ProgramWindow> alert;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const ProgramWindow& w : shownWindows(pid))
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

// The frame the window manager drew around a window: left, top, right, bottom.
QMargins frameOf(const ProgramWindow& window)
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList extents
        = commandOutput("xprop", {"-id", window.id, "_NET_FRAME_EXTENTS"}).section('=', 1).split(',');
    if (extents.size() != 4)
        return {};
    return QMargins(extents[0].toInt(), extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
}

QString describe(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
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
    EXPECT_EQ(session.runToExit({wide, narrow}, kStartBound), std::optional<int>(0));
    std::vector<ProgramWindow> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = shownWindows(pid);
            return windows.size() == 2;
        },
        20s))
        << windowList(pid).toStdString() << qPrintable(session.logs());
    ASSERT_NE(windows[0].geometry.size(), windows[1].geometry.size());

    // Each alert as a screen reader finds it: its place on the screen with the window
    // manager's frame, its place in the stack, and the lines of its message.
    struct Alert {
        QRectF frame;
        int stacked = -1;
        std::vector<std::pair<QString, QRectF>> lines;
    };
    std::vector<Alert> alerts;
    const QStringList stack = stackingOrder();
    ASSERT_TRUE(waitFor(
        [&] {
            alerts.clear();
            const AccessibleElement app = AccessibilityService::current().applicationElement(pid);
            if (!app)
                return false;
            const auto children = app.children();
            if (!children.ok())
                return false;
            for (const AccessibleElement& window : children.value()) {
                const auto extents = window.extents();
                if (!extents.ok())
                    continue;
                const auto x11 = std::find_if(windows.begin(), windows.end(), [&](const ProgramWindow& w) {
                    return w.geometry.size() == extents.value().size().toSize();
                });
                if (x11 == windows.end())
                    continue;
                Alert alert{extents.value().marginsAdded(QMarginsF(frameOf(*x11))), int(stack.indexOf(x11->id)), {}};
                visit(window, [&](const AccessibleElement& e) {
                    const auto role = e.role();
                    const auto frame = e.extents();
                    const QString name = nameOf(e);
                    if (role.ok() && role.value().role == QLatin1String("AXStaticText") && frame.ok()
                        && (name == "Could not transcribe file" || name.endsWith(" is not a file")))
                        alert.lines.emplace_back(name, frame.value());
                });
                alerts.push_back(alert);
            }
            return alerts.size() == 2 && alerts[0].lines.size() == 2 && alerts[1].lines.size() == 2;
        },
        10s))
        << treeOf(pid).toStdString();
    for (const Alert& alert : alerts)
        for (const auto& [text, frame] : alert.lines)
            for (const Alert& other : alerts)
                if (other.stacked > alert.stacked) {
                    EXPECT_FALSE(other.frame.intersects(frame))
                        << "\"" << text.toStdString() << "\" at " << describe(frame).toStdString()
                        << " is covered by the alert above at " << describe(other.frame).toStdString();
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
    EXPECT_EQ(session.runToExit({path}, kStartBound), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return textsOf(pid).join('\n').contains(name); }, 30s))
        << "the alert names the file: " << textsOf(pid).join(" | ").toStdString() << qPrintable(session.logs());
    for (const QString& line : session.outputOf(program).split('\n')) {
        if (line.startsWith("[sayloft] warning") || line.startsWith("[sayloft] error")) {
            EXPECT_FALSE(line.contains("private-name-4711")) << line.toStdString();
        }
    }
    EXPECT_EQ(program->state(), QProcess::Running);
}
