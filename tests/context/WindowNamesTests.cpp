// The names a dictation's prompt takes from the front window, read from real programs in
// the headless session: a text editor with a selected line, and a browser's page.
#include "context/AxManager.h"
#include "platform/accessibility/Accessible.h"
#include "platform/x11/FrontApp.h"
#include "FrontWindowWait.h"
#include "DesktopProgram.h"
#include "TreeDescription.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"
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
    // Mousepad in front with a file of this text; none when it never came to the front.
    std::optional<FrontApplication> openInEditor(const QString& fileName, const QByteArray& text)
    {
        EXPECT_FALSE(QStandardPaths::findExecutable("mousepad").isEmpty())
            << "mousepad is not installed: scripts/setup installs it";
        const QString path = dir.filePath(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        editor = std::make_unique<DesktopProgram>("mousepad", QStringList{path}, desktopEnvironment());
        return waitForFrontWindowClass("Mousepad", 20s);
    }
    QTemporaryDir dir;
    std::unique_ptr<DesktopProgram> editor;
};

TEST_F(WindowNamesTest, ASelectedLineInATextEditorGivesItsNames)
{
    const auto front = openInEditor("Planning.txt",
                                    "Agenda\nMeeting notes with Carol Smith about the Q3 budget\nNext steps follow.\n");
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

// The title names the document; a name the window shows in its text is kept though the
// title repeats it, as a mail's sender is.
TEST_F(WindowNamesTest, ANameTheTitleRepeatsIsKeptWhereTheWindowShowsIt)
{
    const auto front = openInEditor(QString::fromUtf8("Re: Lunch \u2013 Carol Smith.txt"), "Carol Smith\n");
    ASSERT_TRUE(front.has_value()) << "the editor never came to the front";
    const QStringList names
        = namesOfFrontWindow([](const QStringList& n) { return n.contains("Carol") && n.contains("Smith"); });
    EXPECT_TRUE(names.contains("Carol")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Smith")) << names.join(", ").toStdString();
    for (const char* word : {"Re", "Lunch", "Mousepad"})
        EXPECT_FALSE(names.contains(word)) << word << " in " << names.join(", ").toStdString();
}

// GTK's bridge answers the read at once as the walk reads the window, element by element.
TEST_F(WindowNamesTest, ATextEditorsWindowReadAtOnceIsTheWalksTree)
{
    const auto front = openInEditor("Minutes.txt", "Call with Dana Whitfield and Omar Haddad on Friday.\n");
    ASSERT_TRUE(front.has_value()) << "the editor never came to the front";
    testsupport::spin(1s);
    std::shared_ptr<UITree> bulk, walked;
    size_t subtreeSize = 0;
    std::thread reader([&] {
        const AccessibleElement windowRef
            = elements::activeWindow(AccessibilityService::current().applicationElement(front->pid));
        const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
        if (!window)
            return;
        if (const auto subtree = windowRef.subtree(SubtreeRequest{}); subtree.ok())
            subtreeSize = subtree.value().elements.size();
        for (bool inBulk : {true, false}) {
            BuildUITrees build(*front, window, true);
            build.setReadInBulk(inBulk);
            const auto trees = build.buildBlocking();
            (inBulk ? bulk : walked) = trees ? trees->frontmostWindowUiTree : nullptr;
        }
    });
    reader.join();
    ASSERT_TRUE(bulk && walked);
    EXPECT_GT(subtreeSize, 5u);
    // The same elements under the same parents; GTK's child lists of menus come in another
    // order than libatspi's element by element.
    QStringList bulkLines = describeTree(*bulk), walkedLines = describeTree(*walked);
    bulkLines.sort();
    walkedLines.sort();
    EXPECT_EQ(bulkLines.join("\n").toStdString(), walkedLines.join("\n").toStdString());
    QStringList names = AxManager::namesInWindow(*bulk, front->name, std::nullopt);
    QStringList walkedNames = AxManager::namesInWindow(*walked, front->name, std::nullopt);
    names.sort();
    walkedNames.sort();
    EXPECT_EQ(names, walkedNames);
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
