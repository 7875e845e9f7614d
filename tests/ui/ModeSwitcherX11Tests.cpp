// The mode switcher's Alt+digit keys on the session's real X server, with a real xterm
// in front: the recording window never takes the focus, so the keys come through the
// desktop grab, and none of them reaches the program in front.
#include "UiTestSupport.h"

#include "platform/x11/FrontApp.h"
#include "ui/recording/ModeSwitcherController.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// An xterm whose shell writes every byte typed into it to a file, as it arrives.
class RecordingXTerm {
public:
    explicit RecordingXTerm(const QString& file)
        : file_(file)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral("xterm"),
                       {"-class", "SwitcherTestTerm", "-e", "sh", "-c",
                        QStringLiteral("stty raw -echo; exec dd bs=1 of='%1' status=none").arg(file)});
        process_.waitForStarted(5000);
    }
    ~RecordingXTerm()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    bool waitUntilInFront()
    {
        EwmhFrontAppProvider provider;
        return testsupport::waitFor(
            [&] {
                const auto front = provider.frontmostApplication();
                return front && front->wmClassName == QLatin1String("SwitcherTestTerm");
            },
            15s);
    }
    QByteArray typed() const
    {
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Types a marker and waits until the terminal wrote it: what came before has arrived.
    bool typeAndWait(const char* marker)
    {
        if (!xdotool({"type", QString::fromLatin1(marker)}))
            return false;
        return testsupport::waitFor([&] { return typed().endsWith(marker); }, 5s);
    }

private:
    QString file_;
    QProcess process_;
};

} // namespace

TEST(ModeSwitcherOnX11, AltDigitChoosesAModeWhileAnotherProgramHasTheFocus)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    for (const char* program : {"xterm", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program << ": scripts/setup installs it";
    X11GlobalShortcuts desktop;
    ASSERT_TRUE(desktop.isValid());
    ShortcutRegistrar registrar(&desktop);
    KeyboardManager keyboard(&registrar);
    uitest::RecordingFixture fixture; // modes "a-notes", "b-mail", "c-chat"
    ModeSwitcherController switcher;
    switcher.setModes(fixture.modes.modeList());
    switcher.setKeyboard(&keyboard);
    QStringList chosen;
    QObject::connect(&switcher, &ModeSwitcherController::selected, &switcher, [&](const QString& key) {
        chosen << key;
        switcher.setActive(false); // as the window does on a choice
    });

    QTemporaryDir dir;
    RecordingXTerm term(dir.filePath("typed"));
    ASSERT_TRUE(term.waitUntilInFront());
    ASSERT_TRUE(term.typeAndWait("a")) << "the terminal in front takes typing";

    // The switcher shows: Alt+2 chooses the second mode and types nothing.
    switcher.setActive(true);
    testsupport::spin(100ms);
    ASSERT_TRUE(xdotool({"key", "alt+2"}));
    ASSERT_TRUE(testsupport::waitFor([&] { return !chosen.isEmpty(); }, 3s)) << "Alt+2 never reached the switcher";
    EXPECT_EQ(chosen, QStringList{"b-mail"});
    ASSERT_TRUE(term.typeAndWait("b"));
    EXPECT_EQ(term.typed(), "ab") << "Alt+2 reached the terminal";

    // Hidden, the switcher holds the keys no more: Alt+2 goes to the terminal again.
    ASSERT_FALSE(switcher.isActive());
    ASSERT_TRUE(xdotool({"key", "alt+2"}));
    ASSERT_TRUE(term.typeAndWait("c"));
    EXPECT_GT(term.typed().size(), 3) << "Alt+2 did not reach the terminal once the switcher hid";
    EXPECT_EQ(chosen, QStringList{"b-mail"});
}
