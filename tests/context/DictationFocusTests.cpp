// A whole dictation (shortcut, recording, recognition, insertion) with the desktop's real
// context adapter over an accessibility peer of the test's making: the field check and
// the reads of the focused element go to the peer from the accessibility thread only,
// and a paste counts as landed only once the field was seen to change.
#include "AppUnderTest.h"
#include "app/AppDelegate.h"
#include "app/FrontContext.h"
#include "context/AxManager.h"
#include "dictation/InsertStep.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

using namespace sayloft::app;
using namespace std::chrono_literals;
using testsupport::waitFor;
using S = RecordingState;

namespace {

// The front program: one window with a focused text area.
struct Peer {
    FakeFrontAppProvider frontApps;
    FakeAccessibilityService service;
    std::shared_ptr<FakeAccessible> app = FakeAccessible::make("AXApplication", QRectF(0, 0, 800, 600));
    std::shared_ptr<FakeAccessible> window = FakeAccessible::make("AXWindow", QRectF(0, 0, 800, 600));
    std::shared_ptr<FakeAccessible> field = FakeAccessible::make("AXTextArea", QRectF(10, 10, 400, 100));
    Peer()
    {
        window->addState(AccessibleState::active);
        field->addState(AccessibleState::focused).addState(AccessibleState::editable);
        field->setText(QStringLiteral("Draft"));
        window->setChildren({field->handle()});
        app->setChildren({window->handle()});
        service.addApplication(4242, app->handle());
        service.noteFocusedElement(4242, field->handle()); // as the focus events told
        FrontApplication front;
        front.pid = 4242;
        front.name = QStringLiteral("Notes");
        front.identifier = QStringLiteral("org.example.notes");
        frontApps.front = front;
        FrontAppProvider::install(&frontApps);
        AccessibilityService::install(&service);
    }
    ~Peer()
    {
        FrontAppProvider::install(nullptr);
        AccessibilityService::install(nullptr);
    }
    void answerAfter(int ms)
    {
        for (auto* node : {app.get(), window.get(), field.get()})
            node->setAnswerDelay(ms);
    }
    int mainThreadRequests() const
    {
        return app->mainThreadRequestCount() + window->mainThreadRequestCount() + field->mainThreadRequestCount();
    }
};

// The paste lands in the peer's field when it is meant to.
struct PastingInsertion : FakeInsertion {
    std::function<void(const QString&)> onPaste;
    void simulatePaste() override
    {
        FakeInsertion::simulatePaste();
        if (onPaste)
            onPaste(pasteboard);
    }
};

class DictationFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, tmp.filePath("app"));
        vocabulary.load();
        managers = std::make_unique<TestManagers>();
        recorder.recordingsRoot = tmp.filePath("recordings");
        WhisperState::Ports ports
            = dictationPorts(recorder, recognizer, cloud, *managers, vocabulary, context, insertion, &languageModels);
        ports.microphoneSocket = &micSocket;
        ports.makeSilenceDetector = [this]() -> std::shared_ptr<SilenceDetectorPort> { return detector; };
        services.shortcuts = &shortcuts;
        services.windows = &windows;
        services.statusItem = &statusItem;
        delegate = &app.build(ports, services);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return state() == S::Ready; }));
    }
    void TearDown() override
    {
        // What the slow program still owes is answered at once, before the fixture goes.
        peer.answerAfter(0);
        std::atomic<bool> drained{false};
        AccessibilityService::current().post([&drained] { drained = true; });
        waitFor([&] { return drained.load(); }, 30s);
    }
    S state() const { return delegate->whisperState()->currentState(); }
    // Runs one dictation up to its end; false when it never completed.
    bool dictate()
    {
        delegate->toggleRecording();
        if (!waitFor([&] { return state() == S::Recording; }, 5s))
            return false;
        delegate->toggleRecording();
        return waitFor([&] { return state() == S::Complete; }, 5s);
    }

    Peer peer;
    testsupport::TempFolder tmp;
    FakeRecorder recorder;
    FakeRecognizer recognizer;
    FakeCloud cloud;
    std::unique_ptr<TestManagers> managers;
    SettingsManager vocabulary;
    AxManager ax;
    FrontContext context{ax};
    PastingInsertion insertion;
    FakeShortcuts shortcuts;
    FakeLanguageModels languageModels;
    FakeWindows windows;
    FakeStatusItem statusItem;
    FakeLiveSocket micSocket;
    std::shared_ptr<FakeSilenceDetector> detector;
    AppDelegate::Services services;
    std::unique_ptr<ModeManager> contextModes; // modes that read the prompt's context; outlive the dictation
    AppUnderTest app;
    AppDelegate* delegate = nullptr;
};

// A program that takes 2 s for every answer: the dictation ends, and pastes, without the
// main thread asking it anything; the paste is not taken for landed.
TEST_F(DictationFocusTest, ASlowProgramIsNeverAskedFromTheMainThread)
{
    peer.answerAfter(2000);
    testsupport::LogCapture log(QtInfoMsg);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(dictate());
    EXPECT_TRUE(waitFor([&] { return !insertion.pasted.isEmpty(); }, 1s));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    EXPECT_LT(clock.elapsed(), 2000) << "the dictation waited for the program's answer";
    testsupport::spin(1500ms); // the field check runs its course
    EXPECT_EQ(peer.mainThreadRequests(), 0);
    EXPECT_TRUE(windows.recordingVisible) << "a paste that was not seen to land closed the window as a success";
    EXPECT_FALSE(log.contains("paste was successful"));
}

// The field check confirms a paste only once the field's value changed: the window then
// closes as after a success, and the log says so; otherwise neither happens.
TEST_F(DictationFocusTest, APasteIsConfirmedOnceTheFieldChanged)
{
    insertion.onPaste = [&](const QString& text) { peer.field->setText(QStringLiteral("Draft") + text); };
    testsupport::LogCapture log(QtInfoMsg);
    ASSERT_TRUE(dictate());
    EXPECT_TRUE(waitFor([&] { return log.contains("paste was successful"); }, 1500ms));
    EXPECT_FALSE(windows.recordingVisible);
    EXPECT_EQ(peer.mainThreadRequests(), 0);
}

// The program shows no window on the bus when the paste is checked first (its window
// comes back a moment later, past the first second of checks): a later read within the
// landing window finds the field with the text, and the window closes as after a success.
TEST_F(DictationFocusTest, ALandedPasteWhoseFirstCheckFoundNoWindowClosesItsWindow)
{
    peer.service.noteFocusedElement(4242, AccessibleElement()); // the focus events told nothing
    peer.app->setChildren({}); // no window, for now
    QElapsedTimer pasted;
    insertion.onPaste = [&](const QString& text) {
        pasted.start();
        peer.field->setText(QStringLiteral("Draft") + text);
        QTimer::singleShot(1500ms, [&] { peer.app->setChildren({peer.window->handle()}); });
    };
    testsupport::LogCapture log(QtInfoMsg);
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(waitFor([&] { return pasted.isValid(); }, 5s));
    EXPECT_TRUE(log.contains("(no window)")) << "the first check found a window";
    EXPECT_TRUE(waitFor([&] { return !windows.recordingVisible; }, 5s)) << "the landed paste left its window open";
    EXPECT_LT(pasted.elapsed(), InsertStep::landingBudgetMs + 500);
    EXPECT_TRUE(log.contains("paste was successful"));
    EXPECT_EQ(peer.mainThreadRequests(), 0);
}

TEST_F(DictationFocusTest, APasteIntoAFieldThatStaysAsItWasIsNotConfirmed)
{
    testsupport::LogCapture log(QtInfoMsg);
    ASSERT_TRUE(dictate());
    // Watched for the whole landing window.
    EXPECT_TRUE(waitFor([&] { return log.contains("The paste was not seen to land"); }, 10s));
    EXPECT_FALSE(log.contains("paste was successful"));
    EXPECT_TRUE(windows.recordingVisible);
    EXPECT_EQ(peer.mainThreadRequests(), 0);
}

// The selection read at the recording's start goes to the program from the accessibility
// thread, for a quick program (its answer reaches the dictation) as for a slow one (the
// dictation ends without it).
TEST_F(DictationFocusTest, TheSelectionIsReadOffTheMainThread)
{
    managers->edit([](Mode& m) { m.contextFromSelection = true; });
    peer.field->setText(QStringLiteral("Draft for Maria"));
    peer.field->setSelection({10, 5});
    for (const int answerMs : {0, 2000}) {
        SCOPED_TRACE(answerMs);
        peer.answerAfter(answerMs);
        QElapsedTimer clock;
        clock.start();
        delegate->toggleRecording();
        ASSERT_TRUE(waitFor([&] { return state() == S::Recording; }, 5s));
        if (answerMs == 0)
            EXPECT_TRUE(waitFor([&] { return delegate->whisperState()->capturedSelection() == "Maria"; }, 2s));
        delegate->toggleRecording();
        ASSERT_TRUE(waitFor([&] { return state() == S::Complete; }, 5s));
        if (answerMs > 0)
            EXPECT_LT(clock.elapsed(), answerMs) << "the dictation waited for the program";
        EXPECT_EQ(peer.mainThreadRequests(), 0);
        peer.answerAfter(0);
        std::atomic<bool> drained{false};
        AccessibilityService::current().post([&drained] { drained = true; });
        ASSERT_TRUE(waitFor([&] { return drained.load(); }, 30s));
    }
}

// The prompt's application context (the front application, its address search and the
// focused element) is read from the accessibility thread; the main thread only gets the
// answers.
TEST_F(DictationFocusTest, ThePromptsApplicationContextIsReadOffTheMainThread)
{
    ModeManager modes(&managers->models, &context, nullptr);
    Mode mode;
    mode.contextFromActiveApplication = true;
    std::optional<QString> prompt;
    modes.buildPrompt(mode, QStringLiteral("Fix the text."), QStringLiteral("hello"), QString(), QString(),
                      [&](const QString& text) { prompt = text; });
    ASSERT_TRUE(waitFor([&] { return prompt.has_value(); }, 30s));
    EXPECT_TRUE(prompt->contains("User is currently using Notes")) << prompt->toStdString();
    EXPECT_TRUE(prompt->contains("Focused on this element: , role=AXTextArea, value=Draft")) << prompt->toStdString();
    EXPECT_EQ(peer.mainThreadRequests(), 0);
}

// A program whose first answers take 5 s, met when the recording starts: its capture
// gives up at its budget, and once the program answers again the Context-mode dictation
// goes from the stop to the paste within 1 s, with the front application and the focused
// element in its prompt.
TEST_F(DictationFocusTest, AContextDictationAfterASlowFirstContactPastesWithinASecond)
{
    contextModes = std::make_unique<ModeManager>(&managers->models, &context, nullptr);
    ModeManager& modes = *contextModes;
    Mode mode = managers->modes.activeMode();
    mode.languageModelEnabled = true;
    mode.languageModelID = Model::gpt4oMini().id;
    mode.prompt = QStringLiteral("Fix it{{ CONTEXT }}");
    mode.contextFromActiveApplication = true;
    modes.saveMode(mode);
    modes.setActiveMode(mode.key, false);
    WhisperState::Ports ports
        = dictationPorts(recorder, recognizer, cloud, *managers, vocabulary, context, insertion, &languageModels);
    ports.modes = &modes;
    ports.microphoneSocket = &micSocket;
    delegate = &app.build(ports, services);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitFor([&] { return state() == S::Ready; }));

    peer.answerAfter(5000);
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return state() == S::Recording; }, 5s));
    ax.beginFrontWindowCapture(); // as the program does when the recording starts
    bool captured = false;
    ax.frontWindowCapture().whenReady(&context, [&](const FrontWindowCapture::Result& r) {
        captured = true;
        EXPECT_TRUE(r.cut);
    });
    ASSERT_TRUE(waitFor([&] { return captured; }, 5s));
    peer.answerAfter(0); // the program has built its tree

    QElapsedTimer stop;
    stop.start();
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return !insertion.pasted.isEmpty(); }, 30s));
    EXPECT_LT(stop.elapsed(), 1000) << "from the stop to the paste";
    ASSERT_TRUE(waitFor([&] { return state() == S::Complete; }, 5s));
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->prompt.contains("User is currently using Notes")) << meta->prompt.toStdString();
    EXPECT_TRUE(meta->prompt.contains("Focused on this element: , role=AXTextArea, value=Draft"))
        << meta->prompt.toStdString();
    EXPECT_EQ(peer.mainThreadRequests(), 0);
    ax.endFrontWindowCapture();
}

// The key press starts the recording at once, and the front application (a browser,
// whose page's address is read from it) picks the mode only when its answer comes within
// the budget; a later answer leaves the active mode.
TEST_F(DictationFocusTest, TheFrontApplicationPicksTheModeOnlyWhenItAnswersInTime)
{
    struct Case {
        const char* name;
        int answerMs;
        bool picked;
    };
    for (const Case& c : {Case{"answers at once", 0, true}, Case{"answers after 2 s", 2000, false}}) {
        SCOPED_TRACE(c.name);
        Mode browsing;
        browsing.key = QStringLiteral("browsing");
        browsing.name = QStringLiteral("Browsing");
        browsing.voiceModelID = managers->modes.activeMode().voiceModelID;
        browsing.activationApps = {QStringLiteral("Firefox")};
        managers->add(browsing);
        const QString before = managers->modes.activeMode().key;
        ASSERT_NE(before, browsing.key);
        peer.frontApps.front->name = QStringLiteral("Firefox");
        peer.frontApps.front->identifier = QStringLiteral("firefox");
        peer.answerAfter(c.answerMs);
        QElapsedTimer pressed;
        pressed.start();
        delegate->toggleRecording();
        ASSERT_TRUE(waitFor([&] { return state() == S::Recording; }, 5s));
        EXPECT_LT(pressed.elapsed(), 1000) << "the recording waited for the front application";
        testsupport::spin(std::chrono::milliseconds(AppDelegate::modeChoiceBudgetMs + 200));
        EXPECT_EQ(managers->modes.activeMode().key, c.picked ? browsing.key : before);
        EXPECT_EQ(peer.mainThreadRequests(), 0);
        delegate->cancelRecording();
        ASSERT_TRUE(waitFor([&] { return state() == S::Ready; }, 5s));
        managers->modes.setActiveMode(before, false);
        peer.answerAfter(0);
        std::atomic<bool> drained{false};
        AccessibilityService::current().post([&drained] { drained = true; });
        ASSERT_TRUE(waitFor([&] { return drained.load(); }, 30s));
    }
}

} // namespace
