// The names the prompt of a Context dictation takes from a page, through the running
// program into a browser started after it: the first dictation meets the browser for the
// first time, while it may still be building the page's tree, and must carry the page's
// people as the second one does. The prompts are read where they arrive, at a chat peer
// of the test's on 127.0.0.1.
#include "FakeChatPeer.h"
#include "ProgramSession.h"

#include "DesktopProgram.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <cstdio>
#include <gtest/gtest.h>

using namespace e2e;
using namespace std::chrono_literals;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

const QStringList kPeople{"Dorothea", "Winterbottom", "Maximilian", "Okonkwo"};
// The budget of the capture of the front window that a dictation begins, and what a loaded
// machine may add to it; a capture that waits on a program past its budget ends at twice it.
constexpr int kCaptureBudgetMs = 500;
constexpr int kSlackMs = 400;

QString activeWindowName()
{
    return commandOutput(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"});
}

// The text of every message of one chat request.
QString promptOf(const FakeHttpServer::Request& request)
{
    QStringList texts;
    for (const QJsonValue& m : QJsonDocument::fromJson(request.body).object().value("messages").toArray())
        texts << m.toObject().value("content").toString();
    return texts.join("\n");
}

// The names the prompt lists, as it lists them.
QStringList namesIn(const QString& prompt)
{
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Names and Usernames: ([^\\n]*)")).match(prompt);
    return m.hasMatch() ? m.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts) : QStringList();
}

// A program with a Context mode whose rewrites go to the chat peer.
class ContextProgram {
public:
    ContextProgram()
        : session_({{QStringLiteral("openAIHost"), chat_.baseURL()},
                    {QStringLiteral("activeModeKey"), QStringLiteral("context")},
                    {QStringLiteral("logLevel"), QStringLiteral("debug")}})
    {
        chat_.route("POST", kChatPath, chatAnswer());
        const QString model = QStringLiteral("zz-e2e-peer-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        valid_ = session_.isValid()
            && session_.writeMode(QStringLiteral("context"), QStringLiteral("Context"),
                                  {{"languageModelEnabled", true},
                                   {"languageModelID", model},
                                   {"prompt", "Rewrite the text as a short note."},
                                   {"contextFromActiveApplication", true}})
            && session_.writeAppFile(QStringLiteral("models/%1.json").arg(model),
                                     QJsonDocument(QJsonObject{{"APIKey", "sk-first-contact"},
                                                               {"id", model},
                                                               {"modelID", "gpt-4o-mini"},
                                                               {"name", model},
                                                               {"providerID", "openai"}})
                                         .toJson());
    }
    bool isValid() const { return valid_; }
    ProgramSession& session() { return session_; }
    bool start()
    {
        program_ = session_.start({});
        return session_.programHasStarted();
    }
    // One dictation by shortcut; the prompt that reached the peer, none when none did.
    std::optional<QString> dictate()
    {
        const int before = chat_.count("POST", kChatPath);
        const QStringList folders = session_.recordingFolders();
        if (!pressShortcut() || !waitFor([&] { return session_.recordingFolders().size() > folders.size(); }, 15s)
            || !playIntoMicrophone(testDataPath("speech_one_voice.wav")) || !pressShortcut()
            || !waitFor([&] { return chat_.count("POST", kChatPath) > before; }, kRecognitionBound))
            return std::nullopt;
        QList<FakeHttpServer::Request> chats;
        for (const FakeHttpServer::Request& r : chat_.requests())
            if (r.path == kChatPath)
                chats << r;
        // The paste, and the end of the dictation, before the next one.
        waitFor([&] { return session_.finishedRecordings().size() > folders.size(); }, kRecognitionBound);
        return promptOf(chats.last());
    }

    // How long each capture of the front window ran, from its start to its last request,
    // as the program logs it.
    QList<int> captureTimes() const
    {
        QList<int> times;
        static const QRegularExpression line(QStringLiteral("Front window capture took (\\d+)ms"));
        for (auto it = line.globalMatch(session_.outputOf(program_)); it.hasNext();)
            times << it.next().captured(1).toInt();
        return times;
    }

private:
    FakeHttpServer chat_;
    ProgramSession session_;
    QProcess* program_ = nullptr;
    bool valid_ = false;
};

// The page, naming two people in a paragraph, with a text area to dictate into.
QString writePage(const QTemporaryDir& dir)
{
    QFile page(dir.filePath("call.html"));
    if (!page.open(QIODevice::WriteOnly))
        return QString();
    page.write(R"html(<!doctype html>
<html><head><title>Call notes</title></head><body>
<h1>Supplier review</h1>
<p>Notes from the call with Dorothea Winterbottom and Maximilian Okonkwo about the new contract.</p>
<textarea id="notes" autofocus rows="6" cols="60"></textarea>
</body></html>
)html");
    return QUrl::fromLocalFile(page.fileName()).toString();
}

// The first and the second Context dictation into a browser started after the program,
// with the arguments that open page in a profile of its own in dir: both prompts carry the
// page's people, and no capture runs past its budget.
void dictateTwiceIntoAFreshBrowser(
    const char* name, const QString& executable,
    const std::function<QStringList(const QTemporaryDir& dir, const QString& page)>& arguments)
{
    ContextProgram program;
    ASSERT_TRUE(program.isValid());
    ASSERT_TRUE(program.start()) << qPrintable(program.session().logs());
    QTemporaryDir dir;
    const QString page = writePage(dir);
    QProcessEnvironment env = program.session().environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    DesktopProgram browser(executable, arguments(dir, page), env,
                           QDir(program.session().root()).filePath(QStringLiteral("browser.log")));
    ASSERT_TRUE(waitFor([&] { return activeWindowName().contains("Call notes"); }, 60s))
        << "the page never came to the front; the active window is " << activeWindowName().toStdString();
    const std::optional<QString> first = program.dictate();
    const std::optional<QString> second = first ? program.dictate() : std::nullopt;
    ASSERT_TRUE(first && second) << "a dictation never reached the chat peer\n" << qPrintable(program.session().logs());
    const QStringList firstNames = namesIn(*first), secondNames = namesIn(*second);
    QStringList times;
    for (const int ms : program.captureTimes()) {
        EXPECT_LE(ms, kCaptureBudgetMs + kSlackMs) << "a capture ran " << ms << " ms";
        times << QString::number(ms);
    }
    EXPECT_EQ(times.size(), 2) << qPrintable(program.session().logs());
    std::printf("[ names ] %s: first dictation \"%s\", second dictation \"%s\" (captures %s ms)\n", name,
                qPrintable(firstNames.join(", ")), qPrintable(secondNames.join(", ")), qPrintable(times.join(", ")));
    std::fflush(stdout);
    for (const QString& word : kPeople) {
        EXPECT_TRUE(firstNames.contains(word)) << word.toStdString() << " missing from the first dictation's names\n"
                                               << qPrintable(program.session().logs());
        EXPECT_TRUE(secondNames.contains(word)) << word.toStdString() << " missing from the second dictation's names";
    }
}

class FirstContactNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    }
};

TEST_F(FirstContactNames, TheFirstContextDictationIntoAFreshFirefoxCarriesThePagesPeople)
{
    const QString firefox = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    ASSERT_FALSE(firefox.isEmpty()) << "firefox-esr is not installed: scripts/setup installs it";
    dictateTwiceIntoAFreshBrowser("Firefox ESR", firefox, [](const QTemporaryDir& dir, const QString& page) {
        return firefoxArguments(dir.filePath("profile"), page);
    });
}

TEST_F(FirstContactNames, TheFirstContextDictationIntoAFreshChromiumCarriesThePagesPeople)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed: scripts/setup installs it";
    dictateTwiceIntoAFreshBrowser("Chromium", chromium, [](const QTemporaryDir& dir, const QString& page) {
        return chromiumArguments(dir.filePath("profile")) << page;
    });
}

} // namespace
