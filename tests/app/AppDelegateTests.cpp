// The delegate's start, stop and cancel of a recording, its shortcuts and windows.
#include "DictationScenario.h"
#include "core/CrashReporter.h"
#include "core/Notifications.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace sayloft::app;
using testsupport::waitFor;
using Shortcut = ShortcutsPort::Name;

// Two presses handled one right after the other (their events came together): the second
// stops the recording the first started, though the published state does not show it yet.
TEST_F(DictationScenario, ASecondPressHandledRightAfterTheFirstStops)
{
    // No events are handled between the two calls, so the second cannot rely on anything the first
    // one left to the event loop.
    delegate->toggleRecording();
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// A short recording is cancelled at once, while a long one first asks and goes on recording until
// the answer. Neither leaves a saved or pasted result.
TEST_F(DictationScenario, CancelShortAndLongRecordings)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // The scenario's clock is moved by hand, so no real time passes. 10,000 ms is below the 30,000
    // ms from which a cancel asks.
    nowMs += 10'000;
    shortcuts.press(Shortcut::cancelRecording);
    ASSERT_TRUE(settle(S::Ready));
    EXPECT_EQ(recorder.cancels, 1);

    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    nowMs += 40'000;
    shortcuts.press(Shortcut::cancelRecording);
    // Time for a wrong cancel to take effect before the state is checked.
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Recording); // asks first
    EXPECT_EQ(delegate->applicationState().displayState(), ApplicationState::DisplayState::cancelRecording);
    // The submit shortcut is on while the question is up.
    EXPECT_TRUE(shortcuts.enabled[Shortcut::actionSubmit]);
    emit Notifications::hub().cancelRecording(); // "Yes"
    ASSERT_TRUE(settle(S::Ready));
    // The count runs on from the first half: one cancel there and one here.
    EXPECT_EQ(recorder.cancels, 2);
    EXPECT_FALSE(shortcuts.enabled[Shortcut::cancelRecording]);
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(insertion.pasted.isEmpty());
}

// The cancel shortcut has two meanings: the first press on a long recording puts the question, a
// second press takes it back and the recording goes on.
TEST_F(DictationScenario, EscapeWhileConfirmingContinues)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // 31,000 ms is just past the limit, so the next press asks instead of cancelling.
    nowMs += 31'000;
    shortcuts.press(Shortcut::cancelRecording);
    shortcuts.press(Shortcut::cancelRecording);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Recording);
    EXPECT_FALSE(delegate->applicationState().displayState().has_value());
}

// With push-to-talk on, letting go of the shortcut stops the recording only if it was held long
// enough. A quick tap leaves it running.
TEST_F(DictationScenario, PushToTalkStopsOnlyAfterHold)
{
    UserDefaults::current().setValue(SettingsKey::pushToTalkEnabled, true);
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(settle(S::Recording));
    nowMs += 150;
    shortcuts.release(Shortcut::toggleRecording);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(state(), S::Recording);
    EXPECT_EQ(recorder.stops, 0);
    // Time counts from the single press: 150 + 50 = 200 ms. The early release must therefore not
    // clear the time of the press, or this second release would stop nothing.
    nowMs += 50; // held 200 ms
    shortcuts.release(Shortcut::toggleRecording);
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(recorder.stops, 1);
}

TEST_F(DictationScenario, PushToTalkOffReleaseNeverStops)
{
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(settle(S::Recording));
    // 5000 ms is far beyond the 200 ms that stop a recording in the test above, so only
    // push-to-talk being off can keep this one going.
    nowMs += 5000;
    shortcuts.release(Shortcut::toggleRecording);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(state(), S::Recording);
}

// A press during processing is neither obeyed nor kept for later: after the result arrives there
// is still one start and one stop.
TEST_F(DictationScenario, ToggleWhileProcessingChangesNothing)
{
    recorder.stopDelayMs = 0;
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    recognizer.hold = true; // the recogniser answers only when released
    delegate->toggleRecording();
    // Waits until the recogniser has been asked, since only then is there an answer to hold back
    // and the dictation is sure to be in Processing.
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    EXPECT_EQ(state(), S::Processing);
    delegate->toggleRecording();
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Processing);
    // Calling the held function delivers the recogniser's answer and lets the dictation finish.
    recognizer.pending();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// Switching modes while recording must not restart or stop the capture, yet the finished recording
// belongs to the mode switched to.
TEST_F(DictationScenario, ModeSwitchMidRecordingKeepsTheCapture)
{
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    meeting.voiceModelID = Model::tiny().id;
    managers->add(meeting);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    managers->modes.setActiveMode("meeting", true);
    // Sent by the test itself after the switch, so the delegate hears of the change while it is
    // recording.
    emit Notifications::hub().modeActiveUpdate(true);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Recording);
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_TRUE(recorder.capturing);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // The metadata names the mode that was active at the stop, not the one at the start.
    EXPECT_EQ(delegate->whisperState()->activeRecordingMetadata()->modeName, QString("Meeting"));
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

TEST_F(DictationScenario, CancelDuringProcessingDiscardsTheResult)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    recognizer.hold = true;
    delegate->toggleRecording();
    // The cancel has to fall between the question to the recogniser and its answer, so the test
    // waits for the held answer before cancelling.
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    ASSERT_EQ(state(), S::Processing);
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    recognizer.pending(); // the late result is dropped
    // The dropped answer gets time to cause a paste or a save, which the checks below would catch.
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(state(), S::Ready);
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_EQ(saved, 0);
}

// A cancelled recording whose folder cannot be removed, while recording or while it is
// processed: the failure is logged and told in one alert, as a failed save is.
TEST_F(DictationScenario, ACancelledRecordingThatStaysOnDiskIsTold)
{
    // Set once, so removal fails in both passes of the loop.
    recorder.removalError = QStringLiteral("/recordings/1700000001 could not be removed");
    for (const bool processing : {false, true}) {
        SCOPED_TRACE(processing ? "while processing" : "while recording");
        // Cleared for each pass, because the exact list compared below must hold this pass's alert
        // alone.
        alerts.clear();
        alertMessages.clear();
        // Lives for one pass, so a warning logged while recording cannot satisfy the check made
        // while processing.
        testsupport::LogCapture log(QtWarningMsg);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        if (processing) {
            recognizer.hold = true;
            delegate->toggleRecording();
            ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
        }
        delegate->cancelRecording();
        ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(alerts, QStringList{"Could not remove the recording"});
        // Only the beginning is compared, which leaves room for more text after the cause.
        EXPECT_TRUE(alertMessages.first().startsWith(*recorder.removalError)) << alertMessages.first().toStdString();
        EXPECT_TRUE(log.contains("The cancelled recording could not be removed"));
        ASSERT_TRUE(settle(S::Ready));
        // Puts the recogniser back to answering by itself and discards the held answer without
        // delivering it.
        recognizer.hold = false;
        recognizer.pending = {};
    }
}

// Writing the setting is not enough: the report client follows it when the notification is sent.
// The checks come directly after each one, so the client must have started or stopped by the time
// the emit returns.
TEST_F(DictationScenario, ErrorLoggingSwitchStartsAndStopsTheReportClient)
{
    UserDefaults::current().setValue(SettingsKey::crashReportEndpoint, QStringLiteral("http://127.0.0.1:9/report"));
    UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, true);
    emit Notifications::hub().toggleErrorTracking();
    EXPECT_TRUE(CrashReporter::current().isStarted());
    UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, false);
    emit Notifications::hub().toggleErrorTracking();
    EXPECT_FALSE(CrashReporter::current().isStarted());
}

TEST_F(DictationScenario, OnboardingOpensUntilItIsCompleted)
{
    EXPECT_EQ(windows.onboarding, 0) << "trusted, with a model on disk: nothing to do at launch";
    struct Row {
        bool completed, trusted, modelOnDisk;
        int opens;
    } rows[] = {{false, true, true, 0}, {false, false, true, 1}, {false, true, false, 1}, {true, false, false, 0}};
    // Onboarding opens when it is not completed and either the trust or the model is lacking. The
    // last row lacks both but is completed, so it stays closed.
    for (const Row& row : rows) {
        UserDefaults::current().setValue(SettingsKey::completedOnboarding, row.completed);
        context.trusted = row.trusted;
        managers->setOnDisk(Model::tiny(), row.modelOnDisk);
        // The counter runs on over all rows, so each row is judged by how much it grew.
        const int before = windows.onboarding;
        delegate->showOnboardingIfNeeded();
        EXPECT_EQ(windows.onboarding - before, row.opens) << row.completed << row.trusted << row.modelOnDisk;
    }
}

// When the recorder cannot start, the user is told and the dictation returns to Ready.
TEST_F(DictationScenario, RecorderFailureShowsAlertAndReturnsReady)
{
    recorder.startError = "No microphone was found";
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return alerts.contains("Could not start recording"); }));
    ASSERT_TRUE(settle(S::Ready));
    // There is no recording left to cancel, so the shortcut must not stay taken from other
    // applications.
    EXPECT_FALSE(shortcuts.enabled[Shortcut::cancelRecording]);
}

// The mode is picked when a recording starts, from the front application and the address open in
// it.
TEST_F(DictationScenario, FrontApplicationPicksTheMode)
{
    Mode mail;
    mail.key = "mail";
    mail.name = "Mail";
    mail.voiceModelID = Model::tiny().id;
    mail.activationSites = {"mail.example.com"};
    Mode editor;
    editor.key = "editor";
    editor.name = "Editor";
    editor.voiceModelID = Model::tiny().id;
    editor.activationApps = {"Firefox"};
    managers->add(mail);
    managers->add(editor);
    // Both modes match here, editor by the application and mail by the host in the address, and
    // mail is the one expected.
    context.front = FrontApplication{.name = "Firefox", .url = QString("https://mail.example.com/inbox")};
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_EQ(managers->modes.activeModeKey(), "mail");
    // The first recording has to end, because the next toggle would otherwise stop it instead of
    // starting one that picks a mode anew.
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    // The same application with a host that no mode lists, which leaves the application's name to
    // decide.
    context.front = FrontApplication{.name = "Firefox", .url = QString("https://elsewhere.example")};
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_EQ(managers->modes.activeModeKey(), "editor");
}

TEST_F(DictationScenario, ClipboardAndSelectionContext)
{
    managers->edit([&](Mode& m) { m.contextFromClipboard = true; });
    managers->edit([&](Mode& m) { m.contextFromSelection = true; });
    // Both sources are filled before the start: the clipboard text was copied earlier and has to
    // be picked up as context too.
    insertion.recent = "copied before";
    context.selection = "selected words";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(delegate->applicationState().activeClipboardContent(), "copied before");
    EXPECT_EQ(delegate->applicationState().activeSelectionContent(), "selected words");
    // A copy made during the recording replaces the earlier clipboard text and is not added to it.
    delegate->whisperState()->clipboardChanged("copied during");
    EXPECT_EQ(delegate->applicationState().activeClipboardContent(), "copied during");
}

// The cancel shortcut is held as long as the recording window is open, not just while recording,
// and is given back when the window closes.
TEST_F(DictationScenario, CancelShortcutIsReleasedWhenTheWindowCloses)
{
    // The field's text before the paste, against which the later text shows that the result
    // arrived.
    context.focused = FocusedElement{QString("before"), true};
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_TRUE(shortcuts.enabled[Shortcut::cancelRecording]);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    context.focused = FocusedElement{QString("before hello world"), true}; // the paste lands
    EXPECT_TRUE(waitFor([&] { return !windows.recordingVisible; })); // a text field took the result
    EXPECT_FALSE(shortcuts.enabled[Shortcut::cancelRecording]);
}

// A microphone lost midway acts like a stop: what was captured is recognised, pasted and saved,
// with one alert giving the cause.
TEST_F(DictationScenario, LostMicrophoneStopsProcessesAndTellsOnce)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    recorder.loseMicrophone("The audio device is not available");
    ASSERT_TRUE(settle(S::Complete));
    // Leaves time for a second stop or a second alert to appear before the counts are checked.
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"}); // what was captured is kept
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    EXPECT_EQ(alerts, QStringList{"The recording stopped early"});
    EXPECT_EQ(alertMessages, QStringList{"The audio device is not available"});

    // The next dictation tells nothing.
    ASSERT_TRUE(recordThenStop());
    // The count includes the first dictation, so 2 means that this one was saved as well.
    ASSERT_TRUE(waitFor([&] { return saved == 2; }));
    EXPECT_EQ(alerts.size(), 1);
}

// The limit itself still counts as short: 30,000 ms cancels directly and 30,001 ms asks.
TEST_F(DictationScenario, CancelAsksOnlyPastThirtySeconds)
{
    for (const auto& [heldMs, asks] : {std::pair{30'000, false}, std::pair{30'001, true}}) {
        SCOPED_TRACE(heldMs);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        // Added to the running clock, so the time held counts from the start of this pass's
        // recording.
        nowMs += heldMs;
        shortcuts.press(Shortcut::cancelRecording);
        testsupport::spin(std::chrono::milliseconds(30));
        // Checks both ways at once: the question must be up in the second pass and must not be in
        // the first.
        EXPECT_EQ(delegate->applicationState().displayState() == ApplicationState::DisplayState::cancelRecording, asks);
        if (asks)
            emit Notifications::hub().cancelRecording();
        // The first pass gets here by the shortcut alone, the second only after the confirmation
        // sent above.
        ASSERT_TRUE(settle(S::Ready));
    }
}
