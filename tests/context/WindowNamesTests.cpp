// The names a dictation's prompt takes from the front window, read from real programs in
// the headless session: a text editor with a selected line, and a browser's page.
#include "context/AxManager.h"
#include "platform/accessibility/Accessible.h"
#include "platform/x11/FrontApp.h"
#include "FrontWindowWait.h"
#include "DesktopProgram.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QProcessEnvironment desktopEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    return env;
}

bool keys(const QStringList& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), QStringList{"key", "--delay", "20"} + keys);
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// The names of the window in front, as a dictation's capture reads them; the capture is
// repeated until it holds what is wanted (a program fills its tree as it starts).
QStringList namesOfFrontWindow(const std::function<bool(const QStringList&)>& enough)
{
    AxManager ax;
    QStringList names;
    testsupport::waitFor(
        [&] {
            ax.beginFrontWindowCapture(2000);
            std::optional<QStringList> answer;
            QObject context;
            ax.namesFromFrontWindow(&context, [&](QStringList n) { answer = n; });
            testsupport::waitFor([&] { return answer.has_value(); }, 10s);
            names = answer.value_or(QStringList());
            return enough(names);
        },
        30s);
    return names;
}

class WindowNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
        ASSERT_TRUE(AccessibilityService::current().setEnabled(true));
    }
};

TEST_F(WindowNamesTest, ASelectedLineInATextEditorGivesItsNames)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("mousepad").isEmpty())
        << "mousepad is not installed: scripts/setup installs it";
    QTemporaryDir dir;
    const QString path = dir.filePath("Planning.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Agenda\nMeeting notes with Carol Smith about the Q3 budget\nNext steps follow.\n");
    file.close();
    DesktopProgram editor("mousepad", {path}, desktopEnvironment());
    const auto front = waitForFrontWindowClass("Mousepad", 20s);
    ASSERT_TRUE(front.has_value()) << "the editor never came to the front";
    testsupport::spin(500ms);
    // The second line, selected.
    ASSERT_TRUE(keys({"ctrl+Home", "Down", "Home", "shift+End"}));
    const QStringList names
        = namesOfFrontWindow([](const QStringList& n) { return n.contains("Carol") && n.contains("Smith"); });
    EXPECT_TRUE(names.contains("Carol")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Smith")) << names.join(", ").toStdString();
    // The window's title (the file's name) and the program's name are no names.
    for (const char* word : {"Planning", "Mousepad"})
        EXPECT_FALSE(names.contains(word)) << word << " in " << names.join(", ").toStdString();
}

TEST_F(WindowNamesTest, ABrowsersNamesComeFromThePageNotTheWindowTitle)
{
    const QString firefox = QStandardPaths::findExecutable("firefox-esr");
    ASSERT_FALSE(firefox.isEmpty()) << "firefox-esr is not installed: scripts/setup installs it";
    QTemporaryDir dir;
    QFile page(dir.filePath("notes.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(R"html(<!doctype html>
<html><head><title>Acceptance Notes Page</title></head><body>
<h1>Quarterly Planning Review</h1>
<p>Notes from the call with Dana Whitfield and Marcus Oyelaran.</p>
<textarea id="notes" autofocus rows="6" cols="60">Reply to Dana about the offer</textarea>
</body></html>
)html");
    page.close();
    QDir(dir.path()).mkpath("profile");
    QFile prefs(dir.filePath("profile/user.js"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n");
    prefs.close();
    DesktopProgram browser(
        firefox, {"--no-remote", "--profile", dir.filePath("profile"), QUrl::fromLocalFile(page.fileName()).toString()},
        desktopEnvironment());
    const auto front = waitForFrontApplication(
        [](const FrontApplication& app) { return app.windowTitle.contains("Acceptance Notes Page"); }, 60s);
    ASSERT_TRUE(front.has_value()) << "the page never came to the front";
    const QStringList names = namesOfFrontWindow([](const QStringList& n) { return n.contains("Oyelaran"); });
    for (const char* word : {"Dana", "Whitfield", "Marcus", "Oyelaran"})
        EXPECT_TRUE(names.contains(word)) << word << " missing from " << names.join(", ").toStdString();
    // Neither the window's title, the program's name nor a heading in title case.
    for (const char* word : {"Acceptance", "Page", "Mozilla", "Firefox", "Quarterly", "Planning", "Review"})
        EXPECT_FALSE(names.contains(word)) << word << " in " << names.join(", ").toStdString();
}

} // namespace
