// The program's windows as a user meets them: the real program in the headless session,
// its windows reached by deeplink and mouse, what they show read back through AT-SPI, and
// what it prints read from its log.
#include "ProgramScreen.h"
#include "FakeHttpServer.h"
#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

// The program in a session, on the accessibility bus from its start.
struct RunningProgram {
    ProgramSession session;
    QProcess* program = nullptr;
    qint64 pid = 0;
    // prepare writes the profile's files before the start.
    explicit RunningProgram(const QVariantMap& settings = {},
                            const std::function<bool(const ProgramSession&)>& prepare = {})
        : session(settings)
    {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        if (session.isValid() && (!prepare || prepare(session)))
            start();
    }
    void start()
    {
        pid = 0;
        program = session.start({});
        if (session.waitForInstanceSocket())
            pid = program->processId();
    }
    // Quits the program as the session's end does, and starts it again.
    void restart()
    {
        ProgramSession::stop(program);
        testsupport::spin(1s); // the X server lets the shortcuts go
        start();
    }
    // What the screen shows and what the program printed, for a failure message.
    std::string state() const
    {
        const QString running = !program || program->state() == QProcess::Running
            ? QStringLiteral("running")
            : QStringLiteral("ended (status %1, code %2)").arg(program->exitStatus()).arg(program->exitCode());
        return ("program " + running + "\nshown: " + describe(pid).join(QStringLiteral(" | ")) + "\nlog:\n"
                + session.logs())
            .toStdString();
    }
    // Running on a desktop, with Settings opened by deeplink.
    bool startedWithSettings() { return !qEnvironmentVariableIsEmpty("DISPLAY") && pid && openSettings(); }
    // Opens Settings as a deeplink does and waits for its title.
    bool openSettings()
    {
        return session.runToExit({QStringLiteral("sayloft://settings")}, kStartBound).has_value()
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

// Keys typed as a user types them (XTest), one after another.
void pressKeys(std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        QProcess::execute("xdotool", {"key", key});
        testsupport::spin(120ms);
    }
}

} // namespace

// The mode editor's model links send the settings window to AI Models, on the list the
// link names.
TEST(SettingsWindow, TheModeEditorsModelLinksOpenAIModelsOnTheirList)
{
    RunningProgram p;
    ASSERT_TRUE(p.startedWithSettings()) << p.state();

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
    RunningProgram p;
    ASSERT_TRUE(p.startedWithSettings()) << p.state();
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
    RunningProgram p;
    ASSERT_TRUE(p.startedWithSettings()) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXRadioButton"), QStringLiteral("AI Models"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Add Model"))) << p.state();
    ASSERT_TRUE(waitForShown(p.pid, QStringLiteral("AXPopUpButton"), QStringLiteral("OpenAI"))) << p.state();
    testsupport::spin(2s);
    EXPECT_TRUE(p.logLines(QStringLiteral("Request failed")).isEmpty())
        << p.logLines(QStringLiteral("Request failed")).join(u'\n').toStdString();

    // The provider picker, by keyboard: OpenAI, Anthropic, Groq, Ollama.
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXPopUpButton"), QStringLiteral("OpenAI"))) << p.state();
    testsupport::spin(300ms);
    pressKeys({"Down", "Down", "Down", "Return"});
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

namespace {

// The add-model sheet's key field, when it shows.
AccessibleElement keyField(qint64 pid)
{
    for (const AccessibleElement& e : elementsOf(pid)) {
        const auto role = e.role();
        const auto states = e.states();
        if (role.ok() && role.value().subrole == QLatin1String("AXSecureTextField") && states.ok()
            && states.value().has(AccessibleState::showing))
            return e;
    }
    return {};
}

// Whether the sheet offers that key: "Test Connection" sends the key the sheet holds, and
// sends nothing while it holds none (the field itself does not tell what it holds).
bool sheetTestsWithKey(RunningProgram& p, FakeHttpServer& peer, const QByteArray& key)
{
    const qsizetype before = peer.requests().size();
    if (!p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Test Connection")))
        return false;
    waitFor([&] { return peer.requests().size() > before; }, 3s);
    return peer.requests().size() > before
        && peer.requests().last().headers.value("authorization") == QByteArrayLiteral("Bearer ") + key;
}

} // namespace

// The key saved with a model (here a voice model, picked from the list) is offered by the
// next sheet, in the same run as after a restart.
// The restarted program is driven at the places its first run showed (the window reopens at
// its saved frame): this process's accessibility client keeps the list of applications it
// read first.
TEST(ProgramWindows, TheAddModelSheetOffersTheSavedKeyBeforeAndAfterARestart)
{
    FakeHttpServer openai;
    openai.route("GET", "/v1/models", {200, {}, "{}"});
    RunningProgram p({{QStringLiteral("openAIHost"), openai.baseURL()}});
    ASSERT_TRUE(p.startedWithSettings()) << p.state();
    std::vector<QPointF> path; // AI Models, Add Model, Test Connection
    const auto clickAndKeep = [&](const QString& role, const QString& name) {
        const AccessibleElement e = waitForShown(p.pid, role, name);
        if (!e || !e.extents().ok() || !click(e))
            return false;
        path.push_back(e.extents().value().center());
        return true;
    };
    ASSERT_TRUE(clickAndKeep(QStringLiteral("AXRadioButton"), QStringLiteral("AI Models"))) << p.state();
    ASSERT_TRUE(clickAndKeep(QStringLiteral("AXButton"), QStringLiteral("Add Model"))) << p.state();
    ASSERT_TRUE(waitFor([&] { return bool(keyField(p.pid)); }, 10s)) << p.state();
    EXPECT_FALSE(sheetTestsWithKey(p, openai, {})) << "a key before any was stored";
    // The key saved with a language model, picked from the list (a sheet closed after its
    // list was opened used to crash the program).
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXPopUpButton"), QStringLiteral("GPT-4o-mini"))) << p.state();
    testsupport::spin(300ms);
    pressKeys({"Down", "Down", "Down", "Return"});
    ASSERT_TRUE(waitForShown(p.pid, QStringLiteral("AXPopUpButton"), QStringLiteral("GPT-3.5 Turbo"))) << p.state();
    ASSERT_TRUE(click(keyField(p.pid)));
    QProcess::execute("xdotool", {"type", "--delay", "30", "sk-e2e-key"});
    const AccessibleElement test = waitForShown(p.pid, QStringLiteral("AXButton"), QStringLiteral("Test Connection"));
    ASSERT_TRUE(test && test.extents().ok());
    path.push_back(test.extents().value().center());
    ASSERT_TRUE(sheetTestsWithKey(p, openai, "sk-e2e-key")) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Save Model"))) << p.state();
    ASSERT_TRUE(waitFor([&] { return !keyField(p.pid); }, 10s)) << "the sheet closes";

    // The same run: a new sheet.
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Add Model"))) << p.state();
    ASSERT_TRUE(waitFor([&] { return bool(keyField(p.pid)); }, 10s)) << p.state();
    testsupport::spin(1s); // the keychain answers
    EXPECT_TRUE(sheetTestsWithKey(p, openai, "sk-e2e-key")) << "in the same run\n" << p.state();

    // After a restart, at the same places.
    p.restart();
    ASSERT_TRUE(p.pid) << p.session.logs().toStdString();
    // Not awaited, and either process may show the window: right after a restart this start
    // was seen to become the instance itself (the single-instance lock is not this test's).
    const qint64 linkPid = p.session.start({QStringLiteral("sayloft://settings")})->processId();
    ASSERT_TRUE(waitFor(
        [&] {
            for (const qint64 pid : {p.pid, linkPid})
                for (const ProgramWindow& w : visibleWindows(pid))
                    if (w.name == QLatin1String("Settings"))
                        return true;
            return false;
        },
        20s))
        << p.session.logs().toStdString();
    testsupport::spin(3s); // placed at its saved frame
    const qsizetype before = openai.requests().size();
    for (const QPointF& at : path) {
        QProcess::execute(
            "xdotool",
            {"mousemove", "--sync", QString::number(int(at.x())), QString::number(int(at.y())), "click", "1"});
        testsupport::spin(2500ms); // the pane, the sheet and the keychain's answer
    }
    ASSERT_TRUE(waitFor([&] { return openai.requests().size() > before; }, 5s))
        << "after a restart the sheet sent no test: it held no key\n"
        << p.session.logs().toStdString();
    EXPECT_EQ(openai.requests().last().headers.value("authorization"), "Bearer sk-e2e-key");
}

// The mode editor's pickers, their lists opened, then the editor left: the program lives on.
TEST(ProgramWindows, LeavingTheModeEditorAfterItsPickersListsWereOpened)
{
    RunningProgram p;
    ASSERT_TRUE(p.startedWithSettings()) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Default"))) << p.state();
    for (const char* picker : {"English", "Standard"}) {
        ASSERT_TRUE(p.clickShown(QStringLiteral("AXPopUpButton"), QString::fromLatin1(picker))) << p.state();
        testsupport::spin(300ms);
        pressKeys({"Down", "Return"});
        testsupport::spin(500ms);
    }
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Back"))) << p.state();
    testsupport::spin(2s);
    EXPECT_EQ(p.program->state(), QProcess::Running) << p.state();
}

// The prompt box takes a click anywhere in it, as a user clicks it (XTest): below the last
// line, the caret goes to the end; beside a line, in the box's padding, to the start of that
// line. What the user types then is stored in the mode.
TEST(ModeEditor, ThePromptBoxTakesAClickAnywhereInIt)
{
    const QString prompt = QStringLiteral("Fix the grammar.\nKeep it short.");
    RunningProgram p({}, [&](const ProgramSession& s) {
        return s.writeMode(QStringLiteral("default"), QStringLiteral("Default"),
                           {{"languageModelEnabled", true}, {"prompt", prompt}});
    });
    ASSERT_TRUE(p.startedWithSettings()) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Default"))) << p.state();
    ASSERT_TRUE(p.clickShown(QStringLiteral("AXButton"), QStringLiteral("Change prompt\u2026"))) << p.state();
    const AccessibleElement editor
        = waitForShown(p.pid, QStringLiteral("AXTextArea"), QStringLiteral("AI Language Model Prompt"));
    ASSERT_TRUE(editor) << p.state();
    const auto shownText = [&] { return editor.text().ok() ? editor.text().value() : QStringLiteral("?"); };
    ASSERT_TRUE(waitFor([&] { return shownText().simplified() == prompt.simplified(); }, 10s))
        << "the prompt page shows the stored prompt, not: " << shownText().toStdString() << "\n"
        << p.state();

    // The editor's element covers its two lines; the box goes on below them, down to the
    // context switches, and has a padding on the left.
    const QRectF lines = editor.extents().value();
    std::optional<QRectF> below;
    for (const AccessibleElement& e : elementsOf(p.pid)) {
        const auto frame = e.extents();
        if (roleOf(e) == QLatin1String("AXCheckBox") && frame.ok() && !frame.value().isEmpty()
            && frame.value().top() > lines.bottom() && (!below || frame.value().top() < below->top()))
            below = frame.value();
    }
    ASSERT_TRUE(below) << "a switch below the prompt box\n" << p.state();
    ASSERT_GT(below->top() - lines.bottom(), 2 * lines.height()) << "room below the last line";

    const auto storedPrompt = [&] {
        QFile file(QDir(p.session.appFolderPath()).filePath(QStringLiteral("modes/default.json")));
        return file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("prompt")).toString()
            : QString();
    };
    const struct {
        const char* where;
        QPointF point;
        const char* typed;
        QString stored;
    } clicks[] = {
        {"below the last line",
         {lines.center().x(), (lines.bottom() + below->top()) / 2},
         " Please.",
         QStringLiteral("Fix the grammar.\nKeep it short. Please.")},
        {"left of the second line",
         {lines.left() - 4, lines.top() + lines.height() * 3 / 4},
         "Now ",
         QStringLiteral("Fix the grammar.\nNow Keep it short. Please.")},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        ASSERT_EQ(QProcess::execute("xdotool",
                                    {"mousemove", "--sync", QString::number(int(c.point.x())),
                                     QString::number(int(c.point.y())), "click", "1"}),
                  0);
        testsupport::spin(300ms);
        ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "40", QString::fromLatin1(c.typed)}), 0);
        EXPECT_TRUE(waitFor([&] { return storedPrompt() == c.stored; }, 10s))
            << "stored: " << storedPrompt().toStdString() << "\nshown: " << shownText().toStdString();
    }
}
