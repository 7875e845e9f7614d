// The mode a program in front picks, through the running program: a browser-like window
// (e2e_mode_choice_window, its class that of Chromium, its address bar its first field)
// answers the accessibility bus at once, after 50 ms, after 250 ms or past the budget,
// and a mode is picked by its page's address or by its name. The picked mode asks for the
// selection and for system audio; the active mode asks for neither. Each dictation is read
// back as a user meets it: the recording window's bar through AT-SPI while recording, the
// prompt at a fake chat peer on 127.0.0.1, output.wav (a tone plays into the default
// sink, whose monitor is the system audio; the microphone is silent) and meta.json. Within
// the budget the picked mode is shown from the pick on and does everything; past it, the
// active mode does everything. SAYLOFT_E2E_MODE_CHOICE_RUNS dictations per case (4 when
// unset); the figures are printed: per case, how often the bar showed the expected mode
// at the stop, and how often the dictation used it for everything.

#include "FakeChatPeer.h"
#include "ProgramAccessibility.h"
#include "ProgramSession.h"

#include "platform/x11/FrontApp.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::waitFor;

namespace {

const QString kSite = QStringLiteral("mail.example.test");
const QString kPageAddress = QStringLiteral("https://mail.example.test/inbox");
const QString kOtherAddress = QStringLiteral("https://elsewhere.example.test/start");
const QString kSelection = QStringLiteral("Selected words for the peer");
const QString kActive = QStringLiteral("Notes Mode"), kByPage = QStringLiteral("Page Mode"),
              kByApp = QStringLiteral("App Mode");
const QString kActivePrompt = QStringLiteral("Write it as notes.");
const QString kPagePrompt = QStringLiteral("Write it for the page.");
const QString kAppPrompt = QStringLiteral("Write it for the application.");
constexpr int kToneHz = 1000;

// The window as a child process that takes commands on its standard input.
class ChoiceWindow {
public:
    explicit ChoiceWindow(QProcessEnvironment env)
    {
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
        });
        process_.start(QStringLiteral(SAYLOFT_E2E_MODE_CHOICE_WINDOW),
                       {QStringLiteral("-name"), QStringLiteral("chromium")});
        process_.waitForStarted(5000);
    }
    ~ChoiceWindow()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }
    qint64 pid() const { return process_.processId(); }
    void send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }
    // Waits for a line printed from now on.
    bool waitForNew(const QString& line, std::chrono::milliseconds timeout)
    {
        const qsizetype from = lines_.size();
        return waitFor([&] { return lines_.indexOf(line, from) >= 0; }, timeout);
    }
    bool waitForLine(const QString& line, std::chrono::milliseconds timeout)
    {
        return waitFor([&] { return lines_.contains(line); }, timeout);
    }
    qsizetype mark() const { return lines_.size(); }
    bool waitSince(qsizetype mark, const QString& line, std::chrono::milliseconds timeout)
    {
        return waitFor([&] { return lines_.indexOf(line, mark) >= 0; }, timeout);
    }
    bool hasSince(qsizetype mark, const QString& line) const { return lines_.indexOf(line, mark) >= 0; }

private:
    QProcess process_;
    QStringList lines_;
};

// A 1 kHz tone, 16 kHz mono 16-bit, of the given length.
bool writeTone(const QString& path, double seconds)
{
    const qint32 rate = 16000;
    const qint32 frames = qint32(seconds * rate);
    QByteArray data(frames * 2, Qt::Uninitialized);
    for (qint32 i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(0.3 * 32767 * std::sin(2 * M_PI * kToneHz * i / rate)), data.data() + 2 * i);
    QByteArray header;
    auto put32 = [&](qint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](qint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    header.append("RIFF");
    put32(36 + data.size());
    header.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    header.append("data");
    put32(data.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// Whether each 100 ms of the recording holds the tone (the microphone is silent).
std::vector<bool> toneWindows(const WavInfo& wav)
{
    std::vector<bool> windows;
    const size_t n = size_t(wav.sampleRate / 10);
    for (size_t at = 0; at + n <= wav.samples.size(); at += n) {
        double sum = 0;
        for (size_t i = at; i < at + n; ++i)
            sum += double(wav.samples[i]) * wav.samples[i];
        windows.push_back(std::sqrt(sum / double(n)) / 32768.0 > 0.05);
    }
    return windows;
}

// A window of the program bigger than its tray icon: the recording window.
bool showsRecordingWindow(qint64 pid)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.geometry.width() > 48 || w.geometry.height() > 48)
            return true;
    return false;
}

struct Case {
    const char* name;
    int stallMs; // how late the window answers: 0 at once
    bool byPage; // the page's address picks, else the application's name
    bool picked; // within the budget
};

struct Outcome {
    QString shownAtStop; // the mode in the bar when the recording stopped
    QString used; // meta.json's mode
    QStringList problems;
};

} // namespace

TEST(ModeChoiceInTheProgram, TheFrontProgramsAnswerWithinItsBudgetPicksTheWholeDictation)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under scripts/headless-session";
    for (const char* program : {"xdotool", "paplay", "pactl"})
        ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program << ": scripts/setup installs it";
    const int runs = qEnvironmentVariableIsSet("SAYLOFT_E2E_MODE_CHOICE_RUNS")
        ? std::max(1, qEnvironmentVariableIntValue("SAYLOFT_E2E_MODE_CHOICE_RUNS"))
        : 4;
    const Case cases[] = {
        {"page, at once", 0, true, true},        {"page, after 50 ms", 50, true, true},
        {"page, after 250 ms", 250, true, true}, {"page, past the budget", 1000, true, false},
        {"app, at once", 0, false, true},        {"app, after 50 ms", 50, false, true},
        {"app, after 250 ms", 250, false, true}, {"app, past the budget", 1000, false, false},
    };

    // The peer rewrites, and recognises too (an OpenAI-compatible voice model): every
    // dictation is rewritten, whatever the silent microphone gave.
    FakeHttpServer chat;
    chat.route("POST", kChatPath, chatAnswer());
    FakeHttpServer::Response transcript;
    transcript.headers = {{"Content-Type", "application/json"}};
    transcript.body = R"({"text":"Spoken words."})";
    chat.route("POST", "/v1/audio/transcriptions", transcript);
    const QString modelID = QStringLiteral("zz-e2e-choice-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString voiceID = modelID + QStringLiteral("-voice");
    ProgramSession session(
        {{QStringLiteral("openAIHost"), chat.baseURL()}, {QStringLiteral("activeModeKey"), QStringLiteral("a-notes")}});
    ASSERT_TRUE(session.isValid());

    // The window first: the modes name it as the program sees it.
    ChoiceWindow window(session.environment());
    ASSERT_TRUE(window.waitForLine(QStringLiteral("ready"), 20s)) << "the window never got the focus";
    EwmhFrontAppProvider frontApps;
    std::optional<FrontApplication> front;
    ASSERT_TRUE(waitFor(
        [&] {
            front = frontApps.frontmostApplication();
            return front && front->pid == window.pid();
        },
        10s));
    const QString appName = front->name;

    const QJsonObject rewrite{{"voiceModelID", voiceID}, {"languageModelEnabled", true}, {"languageModelID", modelID}};
    auto mode = [&](QJsonObject fields, const QString& prompt) {
        for (auto it = rewrite.begin(); it != rewrite.end(); ++it)
            fields.insert(it.key(), it.value());
        fields.insert("prompt", prompt + QStringLiteral("{{ SELECTION_CONTEXT }}"));
        return fields;
    };
    const QJsonObject asks{{"contextFromSelection", true}, {"useSystemAudio", true}};
    QJsonObject byPage = asks, byApp = asks;
    byPage.insert("activationSites", QJsonArray{kSite});
    byApp.insert("activationApps", QJsonArray{appName});
    ASSERT_TRUE(session.writeMode("a-notes", kActive, mode({}, kActivePrompt)));
    ASSERT_TRUE(session.writeMode("b-page", kByPage, mode(byPage, kPagePrompt)));
    ASSERT_TRUE(session.writeMode("c-app", kByApp, mode(byApp, kAppPrompt)));
    for (const auto& [id, providerModel] : {std::pair{modelID, "gpt-4o-mini"}, std::pair{voiceID, "whisper-1"}})
        ASSERT_TRUE(session.writeAppFile(QStringLiteral("models/%1.json").arg(id),
                                         QJsonDocument(QJsonObject{{"APIKey", "sk-e2e-choice"},
                                                                   {"id", id},
                                                                   {"modelID", providerModel},
                                                                   {"name", id},
                                                                   {"providerID", "openai"}})
                                             .toJson()));

    // The tone plays into the default sink for the whole test.
    const QString tone = QDir(session.root()).filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeTone(tone, runs * 8 * 8.0 + 120));
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=testsink"), tone});
    ASSERT_TRUE(player.waitForStarted(5000));
    ASSERT_TRUE(waitFor(
        [] {
            return !commandOutput("pactl", {"list", "short", "sink-inputs"}).isEmpty();
        },
        10s))
        << "the tone does not play";

    // The program logs how long each read of the front application took.
    qputenv("SAYLOFT_LOG_LEVEL", "debug");
    QProcess* program = session.start({});
    qunsetenv("SAYLOFT_LOG_LEVEL");
    ASSERT_TRUE(session.waitForInstanceSocket()) << qPrintable(session.logs());
    const qint64 pid = program->processId();
    // The longest front-application read logged since the last call.
    qsizetype logRead = 0;
    auto longestFrontRead = [&] {
        const QString log = session.outputOf(program);
        static const QRegularExpression took(QStringLiteral("Active application check took: (\\d+)ms"));
        int longest = -1;
        for (auto it = took.globalMatch(log, logRead); it.hasNext();)
            longest = std::max(longest, it.next().captured(1).toInt());
        logRead = log.size();
        return longest;
    };
    // A second start is answered only from the event loop, which runs once the shortcuts
    // are grabbed.
    ASSERT_EQ(session.runToExit({}, kStartBound), 0) << qPrintable(session.logs());

    const QString names[] = {kActive, kByPage, kByApp};
    auto shownMode = [&]() -> QString {
        const QStringList texts = textsOf(pid);
        for (const QString& name : names)
            if (texts.contains(name))
                return name;
        return QString();
    };

    QStringList report;
    int failures = 0;
    for (const Case& c : cases) {
        const QString expected = !c.picked ? kActive : c.byPage ? kByPage : kByApp;
        const QString expectedPrompt = !c.picked ? kActivePrompt : c.byPage ? kPagePrompt : kAppPrompt;
        int shownRight = 0, usedRight = 0, longestReadMs = -1;
        double latestSystemAudio = 0; // seconds into output.wav
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE(QStringLiteral("%1, run %2").arg(QString::fromLatin1(c.name)).arg(run + 1).toStdString());
            Outcome outcome;
            // The mode picked before stays active: each dictation starts in the active mode.
            if (session.storedSetting("activeModeKey").toString() != QLatin1String("a-notes")) {
                ASSERT_EQ(session.runToExit({QStringLiteral("sayloft://mode?key=a-notes")}, kStartBound), 0);
                ASSERT_TRUE(
                    waitFor([&] { return session.storedSetting("activeModeKey").toString() == "a-notes"; }, 10s));
            }
            const qsizetype before = window.mark();
            window.send(QStringLiteral("address ") + (c.byPage ? kPageAddress : kOtherAddress));
            window.send(QStringLiteral("select ") + kSelection);
            window.send(QStringLiteral("stall %1").arg(c.stallMs));
            ASSERT_TRUE(window.waitSince(before, QStringLiteral("armed"), 10s));
            const QStringList foldersBefore = session.recordingFolders();
            const int requestsBefore = chat.count("POST", kChatPath);
            const qsizetype mark = window.mark();
            const qsizetype logMark = session.outputOf(program).size();

            ASSERT_TRUE(pressShortcut());
            QElapsedTimer sincePress;
            sincePress.start();
            // The bar, read through AT-SPI until the stop: once the picked mode shows, the
            // active one never shows again; past the budget no other mode ever shows.
            QStringList samples;
            while (sincePress.elapsed() < c.stallMs + 1300) {
                samples << shownMode();
                testsupport::spin(std::chrono::milliseconds(20));
            }
            ASSERT_TRUE(pressShortcut());
            samples << shownMode();
            outcome.shownAtStop = samples.last();
            const qsizetype firstExpected = samples.indexOf(expected);
            if (firstExpected < 0)
                outcome.problems << "the bar never showed " + expected;
            for (qsizetype i = std::max<qsizetype>(firstExpected, 0); i < samples.size(); ++i)
                if (!samples[i].isEmpty() && samples[i] != expected && firstExpected >= 0) {
                    outcome.problems << "the bar showed " + samples[i] + " after " + expected;
                    break;
                }
            if (!c.picked)
                for (const QString& name : {kByPage, kByApp})
                    if (samples.contains(name))
                        outcome.problems << "the bar showed " + name + " past the budget";
            if (c.stallMs > 0 && !window.hasSince(mark, QStringLiteral("stalled")))
                outcome.problems << "the window was not asked";

            // What the dictation did.
            QString folder;
            const bool finished = waitFor(
                [&] {
                    for (const QString& name : session.finishedRecordings())
                        if (!foldersBefore.contains(name))
                            folder = name;
                    return !folder.isEmpty() && chat.count("POST", kChatPath) > requestsBefore;
                },
                60s);
            ASSERT_TRUE(finished) << "the dictation did not finish; the bar showed "
                                  << samples.join(" | ").toStdString() << "\n"
                                  << qPrintable(session.outputOf(program).mid(logMark, 30000));
            const QJsonObject meta = *session.metadata(folder);
            outcome.used = meta.value("modeName").toString();
            if (meta.value("systemAudioEnabled").toBool() != c.picked)
                outcome.problems << "meta.json's systemAudioEnabled is wrong";
            QString prompt;
            for (const FakeHttpServer::Request& request : chat.requests())
                if (request.path == kChatPath)
                    prompt = QString::fromUtf8(request.body);
            if (!prompt.contains(expectedPrompt))
                outcome.problems << "the peer got another mode's prompt";
            if (prompt.contains(kSelection) != c.picked)
                outcome.problems << (c.picked ? "the prompt lacks the selection" : "the prompt holds the selection");
            const std::optional<WavInfo> wav = readWav(QDir(session.recordingsPath()).filePath(folder + "/output.wav"));
            if (!wav) {
                outcome.problems << "no output.wav";
            } else {
                const std::vector<bool> windows = toneWindows(*wav);
                const auto first = std::find(windows.begin(), windows.end(), true);
                if (!c.picked) {
                    if (first != windows.end())
                        outcome.problems << "output.wav holds system audio";
                } else if (first == windows.end()) {
                    outcome.problems << "output.wav holds no system audio";
                } else {
                    // From the pick on: within the time the monitor takes to start after the
                    // answer, then throughout.
                    const double fromSeconds = double(first - windows.begin()) / 10.0;
                    latestSystemAudio = std::max(latestSystemAudio, fromSeconds);
                    if (fromSeconds > (c.stallMs + 1000) / 1000.0)
                        outcome.problems << QStringLiteral("the system audio starts %1 s in").arg(fromSeconds);
                    if (std::find(first, windows.end() - std::min<ptrdiff_t>(3, windows.end() - first), false)
                        != windows.end() - std::min<ptrdiff_t>(3, windows.end() - first))
                        outcome.problems << "the system audio has gaps";
                }
            }
            // The paste landed and the recording window closed with it: the next key press
            // comes to a program at rest.
            window.waitSince(mark, QStringLiteral("text:") + kRewritten, 10s);
            waitFor([&] { return !showsRecordingWindow(pid); }, 10s);
            longestReadMs = std::max(longestReadMs, longestFrontRead());

            shownRight += outcome.shownAtStop == expected;
            usedRight += outcome.used == expected && outcome.problems.isEmpty();
            if (!outcome.problems.isEmpty() || outcome.used != expected || outcome.shownAtStop != expected) {
                ++failures;
                ADD_FAILURE() << "shown " << outcome.shownAtStop.toStdString() << ", used "
                              << outcome.used.toStdString() << ": " << outcome.problems.join("; ").toStdString()
                              << "\nbar: " << samples.join(" | ").toStdString();
            }
        }
        report << QStringLiteral("%1: expected %2; shown %3/%4, used for everything %5/%4; longest front read %6 ms; "
                                 "system audio from %7 s in at the latest")
                      .arg(QString::fromLatin1(c.name), expected)
                      .arg(shownRight)
                      .arg(runs)
                      .arg(usedRight)
                      .arg(longestReadMs)
                      .arg(latestSystemAudio, 0, 'f', 1);
    }
    player.kill();
    player.waitForFinished(3000);
    for (const QString& line : report)
        std::printf("mode choice: %s\n", qPrintable(line));
    EXPECT_EQ(failures, 0) << qPrintable(session.logs().right(20000));
}
