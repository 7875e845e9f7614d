// The mode switcher of the running program, opened by its shortcut through XTest while a
// real xterm has the focus: the recording window never takes the focus, so Alt+digit must
// come through the desktop grab, and none of it may reach the terminal in front.

#include "ProgramSession.h"

#include "platform/x11/FrontApp.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// An xterm whose shell writes every byte typed into it to a file, as it arrives.
class RecordingXTerm {
public:
    RecordingXTerm(const QProcessEnvironment& env, const QString& file)
        : file_(file)
    {
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral("xterm"),
                       {"-class", "SwitcherFrontTerm", "-e", "sh", "-c",
                        QStringLiteral("stty raw -echo; exec dd bs=1 of='%1' status=none").arg(file)});
        process_.waitForStarted(5000);
    }
    ~RecordingXTerm()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool isInFront(std::chrono::milliseconds timeout)
    {
        return waitFor(
            [&] {
                const auto front = frontApps_.frontmostApplication();
                return front && front->wmClassName == QLatin1String("SwitcherFrontTerm");
            },
            timeout);
    }
    QByteArray typed() const
    {
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Types a marker and waits until the terminal wrote it: what came before has arrived.
    bool typeAndWait(const char* marker)
    {
        return xdotool({"type", QString::fromLatin1(marker)}) && waitFor([&] { return typed().endsWith(marker); }, 5s);
    }

private:
    QString file_;
    QProcess process_;
    EwmhFrontAppProvider frontApps_;
};

// A window of the program bigger than its tray icon: the recording window.
bool showsAWindow(qint64 pid)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.geometry.width() > 48 || w.geometry.height() > 48)
            return true;
    return false;
}

} // namespace

TEST(ModeSwitcherInTheProgram, AltDigitChoosesAModeWhileAnotherProgramHasTheFocus)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    for (const char* program : {"xterm", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program << ": scripts/setup installs it";
    ProgramSession session({{QStringLiteral("activeModeKey"), QStringLiteral("a-notes")}});
    ASSERT_TRUE(session.isValid());
    ASSERT_TRUE(session.writeMode(QStringLiteral("a-notes"), QStringLiteral("Notes")));
    ASSERT_TRUE(session.writeMode(QStringLiteral("b-mail"), QStringLiteral("Mail")));

    RecordingXTerm term(session.environment(), QDir(session.root()).filePath(QStringLiteral("typed")));
    ASSERT_TRUE(term.isInFront(15s));
    QProcess* program = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket()) << session.logs().toStdString();
    testsupport::spin(1500ms); // the shortcuts are grabbed while the program finishes launching
    ASSERT_TRUE(term.isInFront(5s)) << "the program took the focus";
    ASSERT_TRUE(term.typeAndWait("a")) << "the terminal in front takes typing";

    // The Change mode shortcut shows the switcher; the terminal keeps the focus.
    ASSERT_TRUE(xdotool({"key", "shift+alt+k"}));
    ASSERT_TRUE(waitFor([&] { return showsAWindow(program->processId()); }, 10s)) << "the shortcut showed no switcher\n"
                                                                                  << session.logs().toStdString();
    testsupport::spin(500ms);
    ASSERT_TRUE(term.isInFront(1s)) << "the switcher took the focus";

    // Alt+2 chooses the second mode and types nothing into the terminal.
    ASSERT_TRUE(xdotool({"key", "alt+2"}));
    EXPECT_TRUE(waitFor([&] { return session.storedSetting("activeModeKey").toString() == "b-mail"; }, 5s))
        << "active mode: " << session.storedSetting("activeModeKey").toString().toStdString() << "\n"
        << session.logs().toStdString();
    ASSERT_TRUE(term.typeAndWait("b"));
    EXPECT_EQ(term.typed().toStdString(), "ab") << "Alt+2 reached the terminal";

    // The switcher gave way to the recording the choice started: Alt+2 is the terminal's again.
    testsupport::spin(1s);
    ASSERT_TRUE(xdotool({"key", "alt+2"}));
    ASSERT_TRUE(term.typeAndWait("c"));
    EXPECT_GT(term.typed().size(), 3) << "Alt+2 did not reach the terminal once the switcher hid";
    EXPECT_EQ(session.storedSetting("activeModeKey").toString().toStdString(), "b-mail");
}
