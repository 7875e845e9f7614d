// Dictations by shortcut into real programs, as a user makes them: the program runs in a
// private home, the speech comes from the virtual microphone, and each target tells the
// test what it received (a page reports its text area to a local server, a terminal's
// shell writes what it reads to a file). Prints the stop-to-text time of the first and
// the second dictation into each program.
#include "ProgramSession.h"

#include "context/ElementSearch.h"
#include "platform/accessibility/Accessible.h"

#include "DesktopProgram.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace e2e;
using namespace std::chrono_literals;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

// A page with a focused text area that reports every change of its text to this
// server, on 127.0.0.1.
class PageServer {
public:
    PageServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/notes.html").arg(server_.serverPort()); }
    bool pageLoaded() const { return loaded_; }
    // The text area's text as last reported, and when (on clock()).
    QString text() const { return text_; }
    qint64 changedAt() const { return changedAt_; }
    QElapsedTimer clock;

private:
    void answer(QTcpSocket* socket)
    {
        buffer_[socket] += socket->readAll();
        if (!buffer_[socket].contains("\r\n\r\n"))
            return;
        const QByteArray request = buffer_.take(socket);
        const QByteArray path = request.split(' ').value(1);
        QByteArray body;
        QByteArray type = "text/plain";
        if (path.startsWith("/notes.html")) {
            loaded_ = true;
            type = "text/html; charset=utf-8";
            body = R"html(<!doctype html>
<html><head><title>Planning notes</title></head><body>
<h1>Quarterly Planning Review</h1>
<p>Notes from the call with Dana Whitfield and Marcus Oyelaran.</p>
<textarea id="notes" autofocus rows="6" cols="60"
  oninput="fetch('/input?v=' + encodeURIComponent(this.value))"></textarea>
</body></html>
)html";
        } else if (path.startsWith("/input")) {
            const QUrlQuery query(QUrl(QString::fromUtf8(path)).query());
            text_ = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
            changedAt_ = clock.elapsed();
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type
                      + "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffer_;
    bool loaded_ = false;
    QString text_;
    qint64 changedAt_ = -1;
};

QString activeWindowName()
{
    return commandOutput(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"});
}

// The program started on the session with the toggle shortcut ready; its process id, or
// none when it did not start.
std::optional<qint64> startProgramWithPid(ProgramSession& session)
{
    const QProcess* program = session.start({});
    if (!session.programHasStarted())
        return std::nullopt;
    return program->processId();
}

bool startProgram(ProgramSession& session)
{
    return startProgramWithPid(session).has_value();
}

// A window of the program bigger than its tray icon: the recording window.
bool showsRecordingWindow(qint64 pid)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.geometry.width() > 48 || w.geometry.height() > 48)
            return true;
    return false;
}

QString windowNames(qint64 pid)
{
    QStringList names;
    for (const ProgramWindow& w : visibleWindows(pid))
        names << QStringLiteral("%1 (%2x%3)").arg(w.name).arg(w.geometry.width()).arg(w.geometry.height());
    return names.join(", ");
}

// One selection target of the clipboard as another program reads it, byte for byte.
QByteArray clipboardBytes(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", target, "-o"});
    if (!xclip.waitForFinished(10000))
        return QByteArray();
    return xclip.readAllStandardOutput();
}

// One dictation by shortcut. landed tells whether the text has arrived and, once it has,
// when (on clock). The stop-to-text time in milliseconds; -1 when the text never arrived.
struct Dictation {
    QString result;
    qint64 stopToTextMs = -1;
    // From the moment the program began to insert the result (its "Pasting" line) to the
    // text's arrival: recognition with the tests' tiny generated model takes seconds,
    // and this is what insertion itself took.
    qint64 resultToTextMs = -1;
};

int pastingLines(const ProgramSession& session)
{
    return int(session.logs().count(QStringLiteral("sayloft.dictation: Pasting\n")));
}
Dictation dictate(ProgramSession& session, const QElapsedTimer& clock,
                  const std::function<std::optional<qint64>(const QString& result)>& landed)
{
    Dictation d;
    const QStringList before = session.recordingFolders();
    if (!pressShortcut())
        return d;
    QString folder;
    if (!waitFor(
            [&] {
                for (const QString& f : session.recordingFolders())
                    if (!before.contains(f))
                        folder = f;
                return !folder.isEmpty();
            },
            15s)) {
        ADD_FAILURE() << "the shortcut did not start a recording";
        return d;
    }
    if (!playIntoMicrophone(testDataPath("speech_one_voice.wav")))
        return d;
    const int pastes = pastingLines(session);
    const qint64 stoppedAt = clock.elapsed();
    if (!pressShortcut())
        return d;
    qint64 pastingAt = -1;
    if (!waitFor(
            [&] {
                if (pastingAt < 0 && pastingLines(session) > pastes)
                    pastingAt = clock.elapsed();
                return session.metadata(folder).has_value();
            },
            kRecognitionBound)) {
        ADD_FAILURE() << "the dictation was never recorded";
        return d;
    }
    d.result = session.metadata(folder)->value("result").toString();
    if (d.result.isEmpty())
        return d;
    std::optional<qint64> at;
    waitFor(
        [&] {
            at = landed(d.result);
            return at.has_value();
        },
        10s);
    if (at) {
        d.stopToTextMs = *at - stoppedAt;
        if (pastingAt >= 0)
            d.resultToTextMs = std::max<qint64>(0, *at - pastingAt);
    }
    return d;
}

void report(const char* program, const Dictation& first, const Dictation& second)
{
    std::printf("[stop-to-text] %s: first %lld ms, second %lld ms; from the paste on: first %lld ms, second %lld "
                "ms\n",
                program, (long long)first.stopToTextMs, (long long)second.stopToTextMs, (long long)first.resultToTextMs,
                (long long)second.resultToTextMs);
    std::fflush(stdout);
}

// The first and the second dictation into a target that shows what it received
// (contents) and since when (seenAt, on clock); each must add its result to it. Prints
// their times; false when the first gave no text.
bool twoDictations(ProgramSession& session, const QElapsedTimer& clock, const char* program,
                   const std::function<QString()>& contents, const std::function<qint64()>& seenAt,
                   std::pair<Dictation, Dictation>& out)
{
    QString expected;
    auto landed = [&](const QString& result) -> std::optional<qint64> {
        if (contents() == expected + result)
            return seenAt();
        return std::nullopt;
    };
    out.first = dictate(session, clock, landed);
    if (out.first.result.isEmpty()) {
        ADD_FAILURE() << "the first dictation gave no text\n" << qPrintable(session.logs());
        return false;
    }
    EXPECT_GE(out.first.stopToTextMs, 0) << "the first dictation was lost; " << program << " holds \""
                                         << contents().toStdString() << "\"\n"
                                         << qPrintable(session.logs());
    expected = contents();
    out.second = dictate(session, clock, landed);
    EXPECT_GE(out.second.stopToTextMs, 0)
        << "the second dictation was lost; " << program << " holds \"" << contents().toStdString() << "\"\n"
        << qPrintable(session.logs());
    report(program, out.first, out.second);
    return true;
}

class ProgramDictationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    }
};

// The first two dictations into a fresh Firefox land, and soon: after the paste the
// program asks Firefox nothing from its main thread, which serves the clipboard Firefox
// asks for. Restoring the clipboard is on, as users have it.
TEST_F(ProgramDictationTest, TheFirstTwoDictationsIntoAFreshFirefoxLand)
{
    const QString firefox = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    ASSERT_FALSE(firefox.isEmpty()) << "firefox-esr is not installed: scripts/setup installs it";
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.75}});
    ASSERT_TRUE(session.isValid());
    PageServer page;
    page.clock.start();

    QTemporaryDir profile;
    QProcessEnvironment env = session.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    DesktopProgram browser(firefox, firefoxArguments(profile.path(), page.url()), env,
                           QDir(session.root()).filePath("firefox.log"));
    ASSERT_TRUE(waitFor([&] { return page.pageLoaded() && activeWindowName().contains("Planning notes"); }, 60s))
        << "the page never showed; the active window is " << activeWindowName().toStdString();

    ASSERT_TRUE(startProgram(session));
    std::pair<Dictation, Dictation> times;
    ASSERT_TRUE(twoDictations(
        session, page.clock, "Firefox ESR", [&] { return page.text(); }, [&] { return page.changedAt(); }, times));
    const auto& [first, second] = times;
    // Late by seconds is the fault this guards against (the program and Firefox waited
    // on each other until a time-out); the times themselves are printed above.
    EXPECT_LT(first.resultToTextMs, 2500);
    EXPECT_LT(second.resultToTextMs, 2500);
    const QString logs = session.logs();
    EXPECT_FALSE(logs.contains("Detected input field, paste was successful"));
}

namespace {

// Whether the program's window has the focus within the timeout.
bool takesFocus(const DesktopProgram& program, std::chrono::milliseconds timeout)
{
    return waitFor(
        [&] {
            return commandOutput("xdotool", {"getactivewindow", "getwindowpid"}) == QString::number(program.pid());
        },
        timeout);
}

// An xterm that writes every character it gets to received at once, so the file is stamped
// by its size; nullptr when its script cannot be written.
std::unique_ptr<DesktopProgram> startReadingXterm(const ProgramSession& session, const QTemporaryDir& dir,
                                                  const QString& received)
{
    QFile script(dir.filePath("read.sh"));
    if (!script.open(QIODevice::WriteOnly))
        return nullptr;
    script.write(QStringLiteral("stty -icanon -echo min 1\nexec dd bs=1 of='%1' 2>/dev/null\n").arg(received).toUtf8());
    script.close();
    QProcessEnvironment env = session.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return std::make_unique<DesktopProgram>(QStringLiteral("xterm"), QStringList{"-e", "sh", script.fileName()}, env,
                                            QDir(session.root()).filePath("xterm.log"));
}

} // namespace

// Shift+Insert into xterm: the text arrives, the user's primary selection is theirs
// again afterwards.
TEST_F(ProgramDictationTest, DictationsIntoXtermKeepTheUsersSelection)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        << "xterm is not installed: scripts/setup installs it";
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.5}});
    ASSERT_TRUE(session.isValid());
    QTemporaryDir dir;
    const QString received = dir.filePath("received.txt");
    const auto terminal = startReadingXterm(session, dir, received);
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(takesFocus(*terminal, 15s));
    const QString selected = QStringLiteral("what the user selected");
    QProcess xclip;
    xclip.start("xclip", {"-selection", "primary", "-i"});
    xclip.write(selected.toUtf8());
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));

    ASSERT_TRUE(startProgram(session));
    QElapsedTimer clock;
    clock.start();
    auto contents = [&] {
        QFile f(received);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    std::pair<Dictation, Dictation> times;
    ASSERT_TRUE(twoDictations(
        session, clock, "xterm", contents, [&] { return clock.elapsed(); }, times));
    std::printf("%s\n", qPrintable(session.logs()));
    EXPECT_TRUE(waitFor(
        [&] {
            return commandOutput("xclip", {"-selection", "primary", "-o"}) == selected;
        },
        5s))
        << "the primary selection holds \"" << commandOutput("xclip", {"-selection", "primary", "-o"}).toStdString()
        << "\"";
}

// The paste keystroke went to a terminal, which shows no field to read: the recording
// window closes as after any paste that landed, and the log does not call it unseen.
TEST_F(ProgramDictationTest, ADictationIntoXtermClosesItsWindowAsALandedPasteDoes)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        << "xterm is not installed: scripts/setup installs it";
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    QTemporaryDir dir;
    const QString received = dir.filePath("received.txt");
    const auto terminal = startReadingXterm(session, dir, received);
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(takesFocus(*terminal, 15s));
    const auto pid = startProgramWithPid(session);
    ASSERT_TRUE(pid.has_value());
    QElapsedTimer clock;
    clock.start();
    const Dictation d = dictate(session, clock, [&](const QString& result) -> std::optional<qint64> {
        QFile f(received);
        if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()) == result)
            return clock.elapsed();
        return std::nullopt;
    });
    ASSERT_FALSE(d.result.isEmpty()) << qPrintable(session.logs());
    ASSERT_GE(d.stopToTextMs, 0) << "the text never reached the terminal\n" << qPrintable(session.logs());
    EXPECT_TRUE(waitFor([&] { return !showsRecordingWindow(*pid); }, 10s))
        << "the recording window stays open: " << windowNames(*pid).toStdString() << "\n"
        << qPrintable(session.logs());
    EXPECT_FALSE(session.logs().contains("The paste was not seen to land"));
}

// A program whose field cannot be read (it is not on the accessibility bus): nothing tells
// whether the paste landed, so the user's clipboard (text, HTML and an image, from the
// program they copied in) comes back byte for byte, and the result stays in the history
// and in the recording window.
TEST_F(ProgramDictationTest, APasteNothingCanConfirmGivesTheUsersClipboardBackAndKeepsTheResult)
{
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.5}});
    ASSERT_TRUE(session.isValid());
    QTemporaryDir dir;
    const QByteArray text = QStringLiteral("Copied by the user: café,\nsecond line").toUtf8();
    const QByteArray html = QStringLiteral("<p>Copied <b>by the user</b>: café</p>").toUtf8();
    QImage image(29, 17, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 9, y * 13, (x + y) * 5, 180));
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write("copied.txt", text) && write("copied.html", html) && write("copied.png", png));

    QProcessEnvironment env = session.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess owner;
    owner.setProcessEnvironment(env);
    owner.start(QStringLiteral(SAYLOFT_CLIPBOARD_OWNER),
                {dir.filePath("copied.txt"), dir.filePath("copied.html"), dir.filePath("copied.png")});
    ASSERT_TRUE(waitFor([&] { return owner.canReadLine(); }, 15s));
    ASSERT_EQ(owner.readLine().trimmed(), "owned");

    // The field's program reaches no accessibility bus: it shows no tree at all.
    QProcessEnvironment fieldEnv = env;
    fieldEnv.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    fieldEnv.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath("no-bus"));
    QProcess field;
    field.setProcessEnvironment(fieldEnv);
    QStringList fieldLines;
    QObject::connect(&field, &QProcess::readyReadStandardOutput, [&] {
        while (field.canReadLine())
            fieldLines << QString::fromUtf8(field.readLine()).chopped(1);
    });
    field.start(QStringLiteral(SAYLOFT_E2E_TEXT_FIELD), QStringList{});
    ASSERT_TRUE(waitFor([&] { return fieldLines.contains("ready"); }, 15s)) << "the field never had the focus";
    ASSERT_EQ(clipboardBytes("image/png"), png) << "the user's image is not on the clipboard";

    const auto pid = startProgramWithPid(session);
    ASSERT_TRUE(pid.has_value());
    QElapsedTimer clock;
    clock.start();
    const Dictation d = dictate(session, clock, [&](const QString& result) -> std::optional<qint64> {
        if (fieldLines.contains(QStringLiteral("text:") + result))
            return clock.elapsed();
        return std::nullopt;
    });
    ASSERT_FALSE(d.result.isEmpty()) << qPrintable(session.logs());
    EXPECT_GE(d.stopToTextMs, 0) << "the paste did not land: " << fieldLines.join(" | ").toStdString();
    EXPECT_FALSE(AccessibilityService::current().applicationElement(field.processId()))
        << "the field's program is on the accessibility bus";

    EXPECT_TRUE(waitFor([&] { return clipboardBytes("UTF8_STRING") == text; }, 15s))
        << "the clipboard holds \"" << clipboardBytes("UTF8_STRING").toStdString() << "\"\n"
        << qPrintable(session.logs());
    EXPECT_EQ(clipboardBytes("text/html"), html);
    EXPECT_EQ(clipboardBytes("image/png"), png);
    // The history has the result; the window still shows it, as nothing said it landed.
    EXPECT_EQ(session.finishedRecordings().size(), 1);
    EXPECT_TRUE(showsRecordingWindow(*pid)) << windowNames(*pid).toStdString();
    EXPECT_TRUE(session.logs().contains("Where the paste went cannot be told")) << qPrintable(session.logs());
    owner.kill();
    owner.waitForFinished(3000);
    field.kill();
    field.waitForFinished(3000);
}

// Chromium on the same page: the paste lands, the times are printed.
TEST_F(ProgramDictationTest, DictationsIntoChromiumLand)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed: scripts/setup installs it";
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.75}});
    ASSERT_TRUE(session.isValid());
    PageServer page;
    page.clock.start();
    QTemporaryDir profile;
    QProcessEnvironment env = session.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    DesktopProgram browser(chromium, chromiumArguments(profile.path()) << page.url(), env,
                           QDir(session.root()).filePath("chromium.log"));
    ASSERT_TRUE(waitFor([&] { return page.pageLoaded() && activeWindowName().contains("Planning notes"); }, 60s))
        << "the page never showed; the active window is " << activeWindowName().toStdString();

    ASSERT_TRUE(startProgram(session));
    std::pair<Dictation, Dictation> times;
    twoDictations(
        session, page.clock, "Chromium", [&] { return page.text(); }, [&] { return page.changedAt(); }, times);
}

// Mousepad, a GTK editor: the text it shows is read back over the accessibility bus.
TEST_F(ProgramDictationTest, DictationsIntoMousepadLand)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
        << "mousepad is not installed: scripts/setup installs it";
    ProgramSession session({{"restoreClipboardEnabled", true}, {"restoreClipboardTimeDelay", 0.75}});
    ASSERT_TRUE(session.isValid());
    QProcessEnvironment env = session.environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    DesktopProgram editor(QStringLiteral("mousepad"), {}, env, QDir(session.root()).filePath("mousepad.log"));
    ASSERT_TRUE(takesFocus(editor, 20s));
    AccessibleElement textView;
    ASSERT_TRUE(waitFor(
        [&] {
            textView = elements::focusedDescendant(
                elements::activeWindow(AccessibilityService::current().applicationElement(editor.pid())));
            return bool(textView);
        },
        20s))
        << "the editor's text view is not on the accessibility bus";

    ASSERT_TRUE(startProgram(session));
    QElapsedTimer clock;
    clock.start();
    auto shown = [&] {
        const auto text = textView.text();
        return text.ok() ? text.value() : QString();
    };
    std::pair<Dictation, Dictation> times;
    twoDictations(
        session, clock, "Mousepad", shown, [&] { return clock.elapsed(); }, times);
}

} // namespace
