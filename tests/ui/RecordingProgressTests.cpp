// The recording window's "Processing" status and its percent: a percent only once the
// engine reported progress, and one that moves with a real whisper run over a long file.
#include "UiTestSupport.h"
#include "core/Notifications.h"
#include "engines/WhisperContext.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingQml.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Each test gets its own QML engine, dictation fixture and real recording window, and reads what
// the user would see from the window's named items. One test sets state and progress by hand; the
// other lets whisper run on a worker thread, whose reports pass through the notification hub to
// the dictation state and on to the window's text. The main thread has to keep its event loop
// turning for those updates to show. The window is declared last so that it is destroyed before
// the fixture and the engine it uses.
struct RecordingProgressTest : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    uitest::RecordingFixture fixture;
    std::unique_ptr<RecordingWindow> window;

    // A fatal failure here keeps gtest from running the test body, so the tests can use
    // rootObject() without checking it again.
    void SetUp() override
    {
        window.reset(RecordingQml::makeRecordingWindow(*engine, &fixture.controller, QPoint(10, 10)));
        ASSERT_TRUE(window->rootObject()) << "RecordingView did not load";
        uitest::settle();
    }
    QQuickItem* item(const char* name) { return uitest::findItem(window->rootObject(), QString::fromLatin1(name)); }
    // The percent as the window shows it: "" while hidden.
    QString shownPercent()
    {
        QQuickItem* progress = item("progressText");
        return progress && progress->isVisible() ? progress->property("text").toString() : QString();
    }
};

// "42%" gives 42. Text without a percent sign, such as the "" of a hidden item, gives -1, which
// keeps it apart from a shown "0%".
int percentOf(const QString& text)
{
    return text.endsWith(u'%') ? text.chopped(1).toInt() : -1;
}

// A short recording's whisper run reports 0 until it ends: no percent that never moves.
TEST_F(RecordingProgressTest, ProcessingShowsAPercentOnlyOnceProgressWasReported)
{
    struct Case {
        RecordingState state;
        int progress;
        const char* status;
        const char* percent;
    };
    // The rows run in turn on one window. The last one keeps the 42 of the row before, so it is
    // the Complete state that hides the percent.
    const Case cases[] = {
        {RecordingState::Processing, 0, "Processing", ""},   {RecordingState::Printing, 0, "Processing", ""},
        {RecordingState::Processing, 5, "Processing", "5%"}, {RecordingState::Printing, 42, "Processing", "42%"},
        {RecordingState::Complete, 42, "Done", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " at " << c.progress);
        fixture.dictation.setCurrentState(c.state);
        fixture.dictation.setActiveTranscribeProgress(c.progress);
        uitest::settle(20);
        EXPECT_EQ(item("statusText")->property("text").toString().toStdString(), c.status);
        EXPECT_EQ(shownPercent().toStdString(), c.percent);
    }
}

// A 70 s file: whisper reports at the start of each 30 s window; the window's percent
// moves with it while whisper runs, in order.
TEST_F(RecordingProgressTest, ThePercentMovesWithWhisperOverALongFile)
{
    std::vector<float> samples = testsupport::readSpeech(QStringLiteral("speech_60s.wav"));
    const std::vector<float> more = testsupport::readSpeech(QStringLiteral("speech_one_voice.wav"));
    ASSERT_FALSE(samples.empty());
    ASSERT_FALSE(more.empty());
    samples.insert(samples.end(), more.begin(), more.end());
    // 70 s at 16000 samples a second, cut or filled up with silence. That spans three windows,
    // starting near 0, 30 and 60 s.
    samples.resize(70 * 16000, 0.0f);

    // This setting would outlive the test, so it is removed after the run. No ASSERT stands
    // between the two calls, since an early return would leave it set.
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::whisperThreadCount), 2);
    auto ctx = WhisperContext::createContext(testsupport::testDataPath(QStringLiteral("ggml-tiny-random.bin")));
    std::mutex m;
    std::vector<int> reported;
    // A direct connection runs the lambda on the thread that emits, which may be the worker, hence
    // the mutex. The hub outlives this test, so the connection is cut below before the captured
    // locals go away.
    const QMetaObject::Connection tap = QObject::connect(
        &Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, &Notifications::hub(),
        [&](int v) {
            std::lock_guard lock(m);
            reported.push_back(v);
        },
        Qt::DirectConnection);
    std::vector<int> published; // the controller's value, as the window reads it
    // With the window as context the lambda runs on the window's thread, so this list needs no
    // lock.
    QObject::connect(&fixture.dictation.state(), &WhisperState::activeTranscribeProgressChanged, window.get(),
                     [&] { published.push_back(fixture.dictation.state().activeTranscribeProgress()); });
    fixture.dictation.setCurrentState(RecordingState::Processing);
    uitest::settle(20);
    EXPECT_EQ(shownPercent().toStdString(), "");

    std::atomic<bool> done = false;
    // Whisper blocks until it is finished; on its own thread it leaves this one free to run the
    // event loop and update the window.
    std::thread worker([&] {
        ctx->fullTranscribe(samples, QString(), QStringLiteral("en"), false, false);
        done = true;
    });
    std::vector<int> shownWhileRunning;
    while (!done) {
        testsupport::spin(20ms);
        const int percent = percentOf(shownPercent());
        // Hidden percents and repeats of the last value are dropped, so each entry is a visible
        // change.
        if (percent >= 0 && (shownWhileRunning.empty() || shownWhileRunning.back() != percent))
            shownWhileRunning.push_back(percent);
    }
    worker.join();
    // Updates still queued when the worker ended are delivered here, before the lists are
    // compared.
    testsupport::spin(100ms);
    QObject::disconnect(tap);
    UserDefaults::current().remove(QString::fromLatin1(SettingsKey::whisperThreadCount));

    std::lock_guard lock(m);
    ASSERT_GE(reported.size(), 3u) << "whisper reported once per 30 s window";
    EXPECT_EQ(reported.front(), 0);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // The second report comes after the first window, near 100 * 30 / 70 = 42 if that window was
    // used up whole. A value strictly between 0 and 100 proves progress in the middle of the run.
    EXPECT_GT(reported[1], 0);
    EXPECT_LT(reported[1], 100);
    EXPECT_TRUE(std::is_sorted(published.begin(), published.end()));
    ASSERT_FALSE(shownWhileRunning.empty()) << "no percent shown while whisper ran";
    EXPECT_GT(shownWhileRunning.back(), 0);
    // Neighbouring entries differ, so two entries in rising order mean that the percent really
    // went up on screen.
    EXPECT_GT(shownWhileRunning.size(), 1u) << "the percent did not move";
    EXPECT_TRUE(std::is_sorted(shownWhileRunning.begin(), shownWhileRunning.end()));
    // Every shown value was one the controller published.
    for (int percent : shownWhileRunning)
        EXPECT_NE(std::find(published.begin(), published.end(), percent), published.end()) << percent;
}

} // namespace
