// The program's windows as a user meets them: the real program in the headless session,
// its windows reached by deeplink and mouse, what they show read back through AT-SPI, and
// what it prints read from its log.
#include "ProgramScreen.h"
#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

// The program in a session, on the accessibility bus from its start.
struct RunningProgram {
    ProgramSession session;
    qint64 pid = 0;
    RunningProgram()
    {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        if (!session.isValid())
            return;
        QProcess* program = session.start({});
        if (session.waitForInstanceSocket())
            pid = program->processId();
    }
    // What the screen shows and what the program printed, for a failure message.
    std::string state() const
    {
        return ("shown: " + describe(pid).join(QStringLiteral(" | ")) + "\nlog:\n" + session.logs()).toStdString();
    }
    // Opens Settings as a deeplink does and waits for its title.
    bool openSettings()
    {
        return session.runToExit({QStringLiteral("sayloft://settings")}, 20s).has_value()
            && waitForShown(pid, QStringLiteral("AXHeading"), QStringLiteral("Modes"), 20s);
    }
    bool clickShown(const QString& role, const QString& name)
    {
        const AccessibleElement e = waitForShown(pid, role, name);
        return e && click(e);
    }
    bool headingShows(const QString& title)
    {
        return bool(waitForShown(pid, QStringLiteral("AXHeading"), title, 10s));
    }
};

} // namespace

// The mode editor's model links send the settings window to AI Models, on the list the
// link names.
TEST(SettingsWindow, TheModeEditorsModelLinksOpenAIModelsOnTheirList)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    RunningProgram p;
    ASSERT_TRUE(p.pid) << p.state();
    ASSERT_TRUE(p.openSettings()) << p.state();

    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Default"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXLink"), QStringLiteral("Download Models"))) << p.state();
    EXPECT_TRUE(p.headingShows(QStringLiteral("Voice models"))) << p.state();

    ASSERT_TRUE(p.clickShown(QStringLiteral("AXRadioButton"), QStringLiteral("Modes"))) << p.state();
    ASSERT_TRUE(p.headingShows(QStringLiteral("Modes"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Default"))) << p.state();
    // "Enable AI" shows the language model's row; its link opens the language list.
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXCheckBox"), QStringLiteral("Enable AI"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXLink"), QStringLiteral("Download models"))) << p.state();
    EXPECT_TRUE(p.headingShows(QStringLiteral("Language models"))) << p.state();
}
