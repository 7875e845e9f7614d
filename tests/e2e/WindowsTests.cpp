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
    // The program's QML warnings so far: lines of its log that point into a QML file or
    // come from the QML engine.
    QStringList qmlWarnings() const
    {
        QStringList out;
        for (const QString& line : session.logs().split(u'\n'))
            if ((line.startsWith(QLatin1String("[sayloft] warning"))
                 || line.startsWith(QLatin1String("[sayloft] error")))
                && (line.contains(QLatin1String(".qml:")) || line.contains(QLatin1String("QML"))))
                out << line;
        return out;
    }
    QStringList logLines(const QString& part) const
    {
        QStringList out;
        for (const QString& line : session.logs().split(u'\n'))
            if (line.contains(part))
                out << line;
        return out;
    }
    bool headingShows(const QString& title) { return bool(waitForShown(pid, QStringLiteral("AXHeading"), title, 10s)); }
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

// Every settings pane, the mode editor with its prompt page, the add-model sheet and the
// History window, opened with the mouse: the program prints no QML warning (a symbol without
// artwork is one: its image cannot be made).
TEST(ProgramWindows, UsingTheWindowsPrintsNoQmlWarning)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    RunningProgram p;
    ASSERT_TRUE(p.pid) << p.state();
    ASSERT_TRUE(p.openSettings()) << p.state();
    const struct {
        const char* row;
        const char* title;
    } panes[] = {{"AI Models", "Voice models"},
                 {"Text Replacements", "Text Replacements"},
                 {"Vocabulary", "Vocabulary"},
                 {"Configuration", "Configuration"},
                 {"Audio", "Audio"},
                 {"About", "About"},
                 {"Modes", "Modes"}};
    for (const auto& pane : panes) {
        ASSERT_TRUE(p.clickShown(QStringLiteral("AXRadioButton"), QString::fromUtf8(pane.row))) << p.state();
        EXPECT_TRUE(p.headingShows(QString::fromUtf8(pane.title))) << pane.row << "\n" << p.state();
    }
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Default"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXCheckBox"), QStringLiteral("Enable AI"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Change prompt\u2026"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Back"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXLink"), QStringLiteral("Download models"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Add Model"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Cancel"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXRadioButton"), QStringLiteral("Recording History"))) << p.state();
    EXPECT_TRUE(waitFor(
        [&] {
            for (const ProgramWindow& w : visibleWindows(p.pid))
                if (w.name.contains(QLatin1String("History")))
                    return true;
            return false;
        },
        15s))
        << p.state();
    testsupport::spin(1s);
    EXPECT_TRUE(p.qmlWarnings().isEmpty()) << p.qmlWarnings().join(u'\n').toStdString();
}

// The add-model sheet asks Ollama for its models only once Ollama is chosen; with no
// Ollama running, the sheet says so and the log has an info line, no error.
TEST(ProgramWindows, TheAddModelSheetAsksOllamaOnlyWhenChosen)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    RunningProgram p;
    ASSERT_TRUE(p.pid) << p.state();
    ASSERT_TRUE(p.openSettings()) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXRadioButton"), QStringLiteral("AI Models"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Add Model"))) << p.state();
    ASSERT_TRUE(waitForShown(p.pid, QStringLiteral("AXPopUpButton"), QStringLiteral("OpenAI"))) << p.state();
    testsupport::spin(2s);
    EXPECT_TRUE(p.logLines(QStringLiteral("Request failed")).isEmpty())
        << p.logLines(QStringLiteral("Request failed")).join(u'\n').toStdString();

    // The provider picker, by keyboard: OpenAI, Anthropic, Groq, Ollama.
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXPopUpButton"), QStringLiteral("OpenAI"))) << p.state();
    testsupport::spin(300ms);
    for (const char* key : {"Down", "Down", "Down", "Return"}) {
        QProcess::execute("xdotool", {"key", key});
        testsupport::spin(100ms);
    }
    ASSERT_TRUE(waitForShown(p.pid, QStringLiteral("AXPopUpButton"), QStringLiteral("Ollama"))) << p.state();
    const QString note = QStringLiteral("Ollama is not running: nothing answers at ");
    EXPECT_TRUE(waitFor(
        [&] {
            for (const QString& line : describe(p.pid))
                if (line.startsWith(QStringLiteral("AXStaticText ") + note))
                    return true;
            return false;
        },
        15s))
        << p.state();
    EXPECT_FALSE(p.logLines(QStringLiteral("[sayloft] info sayloft.models: Ollama is not running")).isEmpty())
        << p.state();
    EXPECT_TRUE(p.logLines(QStringLiteral("Request failed")).isEmpty())
        << p.logLines(QStringLiteral("Request failed")).join(u'\n').toStdString();
}
