// The first dictation into a program whose accessibility answers come seconds late on
// first contact (e2e_slow_first_contact, named as a browser so that its page's address is
// read at the key press): the recording starts at once and keeps every sample, and the
// program's main thread never waits on the slow program from the key press through the
// recording. The main thread is watched from here through the program's own accessibility
// bridge, which answers on that thread.

#include "HelperWindowProcess.h"
#include "ProgramSession.h"

#include "platform/accessibility/Accessible.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

constexpr int stallMs = 5000;

// Asks the program's accessibility root one question after the other from a thread of
// its own; the longest answer is the longest the program's main thread was held (plus
// one round trip over the bus).
class MainThreadWatch {
public:
    explicit MainThreadWatch(qint64 pid)
        : root_(AccessibilityService::current().applicationElement(pid))
    {
    }
    bool isValid() const { return bool(root_) && root_.localizedRoleName().ok(); }
    void start()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                QElapsedTimer t;
                t.start();
                const bool answered = root_.localizedRoleName().ok();
                const qint64 ms = t.elapsed();
                longestMs_ = std::max<qint64>(longestMs_, ms);

                if (!answered)
                    ++unanswered_;
                ++asked_;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    ~MainThreadWatch() { stop(); }
    qint64 longestMs() const { return longestMs_; }
    int asked() const { return asked_; }
    int unanswered() const { return unanswered_; }

private:
    AccessibleElement root_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::atomic<qint64> longestMs_{0};
    std::atomic<int> asked_{0}, unanswered_{0};
};

} // namespace

TEST(FirstContact, RecordingStartsAtOnceAndKeepsEverySampleWhileTheProgramIsSlowToAnswer)
{
    // Without the recording window, whose first build on the main thread is not what is
    // watched here.
    ProgramSession session({{"recordingViewEnabled", false}});
    ASSERT_TRUE(session.isValid());
    QProcess* program = session.start({});
    ASSERT_TRUE(session.programHasStarted()) << qPrintable(session.logs());

    // Started after the program, as a user opens a browser: nothing has asked it yet.
    // The instance name makes the window's class that of a browser.
    HelperWindowProcess window(QStringLiteral(SAYLOFT_E2E_SLOW_FIRST_CONTACT),
                               {QString::number(stallMs), QStringLiteral("-name"), QStringLiteral("firefox-esr")},
                               session.environment());
    ASSERT_TRUE(window.waitForLine("ready", 20s)) << "the slow window never got the focus";
    ASSERT_FALSE(window.has("stalled"));

    MainThreadWatch watch(program->processId());
    ASSERT_TRUE(waitFor([&] { return watch.isValid(); }, 10s)) << "the program's accessibility root does not answer";
    watch.start();

    const QString speech = testDataPath("speech_one_voice.wav");
    const std::optional<WavInfo> input = readWav(speech);
    ASSERT_TRUE(input);
    ASSERT_GT(input->seconds(), stallMs / 1000.0) << "the speech must outlast the slow program's stall";

    // The speech plays into the microphone from the key press on.
    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(playIntoMicrophone(speech));
    watch.stop(); // the recording, while the slow program is first asked
    EXPECT_TRUE(window.waitForLine("stalled", 5s)) << "the dictation never asked the slow window";
    ASSERT_TRUE(waitFor([&] { return !session.recordingFolders().isEmpty(); }, 15s)) << qPrintable(session.logs());
    const QString folder = session.recordingFolders().first();
    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(waitFor([&] { return session.metadata(folder).has_value(); }, kRecognitionBound))
        << qPrintable(session.logs());

    const std::optional<WavInfo> output = readWav(QDir(session.recordingsPath()).filePath(folder + "/output.wav"));
    ASSERT_TRUE(output);
    // Started within 100 ms of the key press: all of the speech is in the recording.
    EXPECT_GE(output->seconds(), input->seconds() - 0.1)
        << "the recording began late: " << output->seconds() << " s of " << input->seconds() << " s\n"
        << qPrintable(session.logs());
    EXPECT_GT(output->rms(), 0.01);
    EXPECT_GT(watch.asked(), 50);
    EXPECT_EQ(watch.unanswered(), 0);
    EXPECT_LT(watch.longestMs(), 50) << "the main thread was held for " << watch.longestMs() << " ms\n"
                                     << qPrintable(session.logs());
    std::printf("key press to recording: %.0f ms of speech lost of %.2f s; main thread longest stall %lld ms\n",
                std::max(0.0, (input->seconds() - output->seconds()) * 1000.0), input->seconds(),
                static_cast<long long>(watch.longestMs()));
}

namespace {

// A window of the program bigger than its tray icon: the recording window.
bool showsRecordingWindow(qint64 pid)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.geometry.width() > 48 || w.geometry.height() > 48)
            return true;
    return false;
}

} // namespace

// The program dictated into shows no window on the bus when the paste is first checked
// (started before this program, whose focus events it never heard): its window comes
// back 1.5 s after the text arrived, and a later read within the landing window sees the
// text in its field: the recording window closes, as after any paste that landed.
TEST(FirstContact, ALandedPasteWhoseFirstCheckFoundNoWindowClosesItsWindow)
{
    ProgramSession session;
    ASSERT_TRUE(session.isValid());
    HelperWindowProcess window(QStringLiteral(SAYLOFT_E2E_SLOW_FIRST_CONTACT), {"--window-after-paste", "1500"},
                               session.environment());
    ASSERT_TRUE(window.waitForLine("ready", 20s)) << "the window never got the focus";
    QProcess* program = session.start({});
    ASSERT_TRUE(session.programHasStarted()) << qPrintable(session.logs());

    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(waitFor([&] { return !session.recordingFolders().isEmpty(); }, 15s)) << qPrintable(session.logs());
    const QString folder = session.recordingFolders().first();
    ASSERT_TRUE(playIntoMicrophone(testDataPath("speech_one_voice.wav")));
    ASSERT_TRUE(pressShortcut());
    ASSERT_TRUE(waitFor([&] { return session.metadata(folder).has_value(); }, kRecognitionBound))
        << qPrintable(session.logs());
    const QString result = session.metadata(folder)->value("result").toString();
    ASSERT_FALSE(result.isEmpty());
    ASSERT_TRUE(waitFor([&] { return window.lastWithPrefix("text:") == result; }, 10s))
        << "the paste never reached the field: " << window.lastWithPrefix("text:").toStdString();
    // The confirmation, then the window it closes.
    EXPECT_TRUE(waitFor([&] { return session.logs().contains("paste was successful"); }, 10s))
        << "the landed paste was never confirmed\n"
        << qPrintable(session.logs());
    EXPECT_TRUE(window.has("window")) << "confirmed before the window was on the bus";
    EXPECT_TRUE(waitFor([&] { return !showsRecordingWindow(program->processId()); }, 10s))
        << "the landed paste left its window open\n"
        << qPrintable(session.logs());
    EXPECT_TRUE(session.logs().contains("(no window)")) << "the first check found the window\n"
                                                        << qPrintable(session.logs());
}
