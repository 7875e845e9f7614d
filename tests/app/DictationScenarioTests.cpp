/*
 * Runs whole dictations through the application delegate, with recorder, recogniser, cloud
 * services, clipboard and windows replaced by test doubles, and checks the pasted text, the
 * published states, the alerts and the saved records. The usual path is toggle, settle on
 * Recording, toggle again, settle on Complete or Ready, then read the counters the doubles kept.
 * Settings, modes and prepared answers must be in place before the step that reads them. Hold
 * times are made by moving nowMs by hand, while the clipboard restore and the idle unload run on
 * real timers. Hence waitFor is used for what must happen and spin for what must not.
 */
#include "DictationScenario.h"
#include "core/CrashReporter.h"
#include "support/FakeSystemLog.h"
#include "core/Notifications.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace sayloft::app;

using testsupport::waitFor;
using namespace std::chrono_literals;
using Shortcut = ShortcutsPort::Name;
using S = RecordingState;

// The plain dictation the other tests vary: one local recording, one paste, one saved record. A
// failure here usually explains failures further down, so read it first.
TEST_F(DictationScenario, StartThenStopPastesAndSavesOnce)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // The cancel shortcut is claimed for the time of a recording. Its release is checked
    // elsewhere: after a confirmed cancel, after a failed start and after the recording window has
    // closed.
    EXPECT_TRUE(shortcuts.enabled[Shortcut::cancelRecording]);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // Leaves time for a late second paste or an extra state, which the exact comparisons below
    // would then catch.
    testsupport::spin(std::chrono::milliseconds(50));
    // The whole list is compared, so it counts publications and not just changes of state:
    // Initializing is expected twice in a row. Merging the two, or publishing one state more,
    // fails here even though the dictation itself still works.
    EXPECT_EQ(states, (std::vector<S>{S::Initializing, S::Initializing, S::Recording, S::Processing, S::Complete}));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    EXPECT_TRUE(QFile::exists(metaPath()));
    EXPECT_EQ(statusItem.icon(), "IconComplete");
    EXPECT_EQ(recorder.wavWrites, 1);
}

// The paste follows the engine's answer: it waits neither for the final write of
// output.wav nor for meta.json, which come after it; the record then has the length of the
// file written and nothing is lost.
TEST_F(DictationScenario, ThePasteDoesNotWaitForTheRecordingsFiles)
{
    // The hold is taken before the recording starts, so that the final write cannot slip through
    // between the stop and the paste.
    recorder.writeHold->hold();
    // A failed ASSERT returns from the test at once. The guard still releases the write then,
    // which would otherwise stay held while the fixture is torn down. On the normal path release
    // is called a second time here, so it has to bear that.
    const auto releaseAtEnd = qScopeGuard([&] { recorder.writeHold->release(); });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return !insertion.pasted.isEmpty(); }))
        << "the paste waited for output.wav to be written";
    // The write may begin only after the paste on a loaded machine; it cannot end while held.
    EXPECT_TRUE(waitFor([&] { return recorder.writeHold->isWriting(); })) << "the write never began";
    // The write has begun but is still held, and the counter stands at 0: wavWrites counts
    // finished writes, not started ones. This is what makes the later value of 1 a proof that the
    // release let it end.
    EXPECT_EQ(recorder.wavWrites, 0);
    EXPECT_EQ(saved, 0) << "meta.json waits for output.wav";
    recorder.writeHold->release();
    ASSERT_TRUE(waitFor([&] { return saved == 1; })) << "the record was not written after the paste";
    EXPECT_EQ(recorder.wavWrites, 1);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    // The record stays readable through the state object after it was saved, so the test can
    // compare the stored result with the pasted one without parsing the file.
    const auto& record = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->result, "hello world");
    EXPECT_TRUE(QFile::exists(metaPath()));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
}

// Two presses handled one right after the other (their events came together): the second
// stops the recording the first started, though the published state does not show it yet.
TEST_F(DictationScenario, ASecondPressHandledRightAfterTheFirstStops)
{
    // The event loop does not run between the two calls. The second one therefore has to be
    // decided on what the delegate already knows about the first, not on a state that arrives
    // later.
    delegate->toggleRecording();
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // One start and one stop together rule out both wrong readings of the second press: as another
    // start, or as a press to be ignored.
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// A recording held for 10,000 ms is dropped at once by the cancel shortcut; one held for 40,000 ms
// first raises a question and goes on until it is answered. CancelAsksOnlyPastThirtySeconds pins
// the limit between the two.
TEST_F(DictationScenario, CancelShortAndLongRecordings)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    nowMs += 10'000;
    shortcuts.press(Shortcut::cancelRecording);
    ASSERT_TRUE(settle(S::Ready));
    EXPECT_EQ(recorder.cancels, 1);

    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // nowMs is not reset between the recordings: it already moved by 10,000 during the first one.
    // The held time has to be counted from the start of this recording, which gives 40,000 and not
    // 50,000.
    nowMs += 40'000;
    shortcuts.press(Shortcut::cancelRecording);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Recording); // asks first
    EXPECT_EQ(delegate->applicationState().displayState(), ApplicationState::DisplayState::cancelRecording);
    // While the question is open the submit shortcut is enabled as well, so that it can be
    // answered from the keyboard.
    EXPECT_TRUE(shortcuts.enabled[Shortcut::actionSubmit]);
    emit Notifications::hub().cancelRecording(); // "Yes"
    ASSERT_TRUE(settle(S::Ready));
    // The count covers both recordings: one cancelled directly and one after the confirmation.
    // Neither leaves a record or a paste, which the checks below rely on.
    EXPECT_EQ(recorder.cancels, 2);
    EXPECT_FALSE(shortcuts.enabled[Shortcut::cancelRecording]);
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(insertion.pasted.isEmpty());
}

// At 31,000 ms the first press of the cancel shortcut opens the question and the second one
// withdraws it. The second press must not count as a "Yes", or a user who backs out would lose the
// recording.
TEST_F(DictationScenario, EscapeWhileConfirmingContinues)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    nowMs += 31'000;
    shortcuts.press(Shortcut::cancelRecording);
    shortcuts.press(Shortcut::cancelRecording);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Recording);
    // An empty display state means the question is gone; the recording itself was checked just
    // before.
    EXPECT_FALSE(delegate->applicationState().displayState().has_value());
}

// With push-to-talk on, a release stops the recording only if the key was held long enough. At 150
// ms the release is taken as a tap and the recording goes on; at 150 + 50 = 200 ms it stops. The
// limit lies somewhere above 150 and at most at 200, and this test does not narrow it further.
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
    nowMs += 50; // held 200 ms
    // There is no second press before this release, so the 200 ms are still counted from the one
    // press at the beginning.
    shortcuts.release(Shortcut::toggleRecording);
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(recorder.stops, 1);
}

// The setting is left untouched, so the test also depends on push-to-talk being off in a fresh
// fixture. Five seconds is far beyond the 200 ms that stop a push-to-talk recording, so the length
// of the hold cannot be what keeps this one running.
TEST_F(DictationScenario, PushToTalkOffReleaseNeverStops)
{
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(settle(S::Recording));
    nowMs += 5000;
    shortcuts.release(Shortcut::toggleRecording);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(state(), S::Recording);
}

// A press during recognition is neither a start nor a stop. The recogniser is held so that the
// dictation stays in Processing for as long as the test needs, instead of racing past it.
TEST_F(DictationScenario, ToggleWhileProcessingChangesNothing)
{
    recorder.stopDelayMs = 0;
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    recognizer.hold = true; // the recogniser answers only when released
    delegate->toggleRecording();
    // pending is the answer the recogniser has been asked for but has not given. Waiting until it
    // is set makes sure recognition has really begun before the third press; Processing alone
    // could be published earlier.
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    EXPECT_EQ(state(), S::Processing);
    delegate->toggleRecording();
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Processing);
    // Calling the stored callback delivers the answer. The dictation has to finish as if the extra
    // press had not happened, which the counts of one start and one stop confirm.
    recognizer.pending();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// A failed upload ends in Ready, not Complete, and pastes nothing. The audio was captured all the
// same, so a record is still written and the user does not lose what was said.
TEST_F(DictationScenario, CloudFailureEndsReadyWithAlertAndNothingPasted)
{
    managers->useVoiceModel(managers->addUploadModel("custom-upload", "Upload", QString("sk-test")));
    cloud.failWith = "HTTP 401: invalid key";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    EXPECT_EQ(cloud.uploads, 1);
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // the recording stays in the history
    EXPECT_EQ(states.back(), S::Ready);
    // The published states are searched rather than compared as a whole: Processing has to occur,
    // Complete must not. A brief Complete before the final Ready would be missed by looking at the
    // last state alone.
    EXPECT_NE(std::find(states.begin(), states.end(), S::Processing), states.end());
    EXPECT_EQ(std::find(states.begin(), states.end(), S::Complete), states.end());
}

// The mode names a language model that does not exist. The recording still runs and is saved, but
// the plain transcript is not pasted as a substitute, since the user asked for a rewritten text.
// One alert has to do for the whole dictation, although the missing model matters both at the
// start and at the end.
TEST_F(DictationScenario, UnknownLanguageModelEndsReadyWithAlert)
{
    managers->edit([&](Mode& m) {
        m.languageModelEnabled = true;
        m.languageModelID = "no-such-model";
    });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"Could not load Language model"}); // told once, at the start
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    // Local and cloud calls are added up, so one check covers both ways a request could have been
    // sent for a model that was not found.
    EXPECT_EQ(languageModels.cloudCalls + languageModels.localCalls, 0);
}

// With a language model in the mode, its answer takes the place of the transcript: the recogniser
// says "hello world", the paste is "rewritten". The record keeps the answer and the prompt that
// led to it.
TEST_F(DictationScenario, CloudLanguageModelAnswerIsPastedAndStored)
{
    Model lm = Model::gpt4oMini();
    managers->useLanguageModel(lm, "Fix it");
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(insertion.pasted, QStringList{"rewritten"});
    // Printing belongs to dictations with a language model; the exact list in
    // StartThenStopPastesAndSavesOnce shows that a plain one goes from Processing straight to
    // Complete.
    EXPECT_NE(std::find(states.begin(), states.end(), S::Printing), states.end());
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->llmResult, QString("rewritten"));
    EXPECT_EQ(meta->prompt, "Fix it"); // the transcript goes as the user message
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// A dictation logged at debug level: its prompt (the user's vocabulary), its transcript and
// the language model's answer never reach the system log, which takes warnings and errors
// only; the debug lines go to standard error alone.
TEST_F(DictationScenario, ADebugLevelDictationKeepsUserContentOutOfTheSystemLog)
{
    FakeSystemLog systemLog;
    testsupport::LogCapture log(QtDebugMsg);
    Model lm = Model::gpt4oMini();
    managers->useLanguageModel(lm, "Fix it");
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    // An ASSERT, because the checks below look for the absence of text: had the dictation produced
    // nothing, they would pass without proving anything.
    ASSERT_EQ(insertion.pasted, QStringList{"rewritten"});

    // The first two strings are the openings of log lines, the last two are the user's own
    // content. Looking for both catches a line that reached the system log even if its content was
    // cut or changed.
    for (const QString& content : {QStringLiteral("Using prompt string"), QStringLiteral("Starting transcribe"),
                                   QStringLiteral("hello world"), QStringLiteral("rewritten")})
        EXPECT_FALSE(systemLog.received(content)) << content.toStdString();
    for (const FakeSystemLog::Line& line : systemLog.lines())
        EXPECT_TRUE(line.type == SystemLog::Type::warning || line.type == SystemLog::Type::error)
            << line.text.toStdString();
}

// The clipboard text captured for a dictation lives in the application state while that dictation
// runs, so it could leak into the next prompt. The test runs a dictation and then a file in the
// same mode, and compares the two stored prompts.
TEST_F(DictationScenario, TheCapturedClipboardReachesThePromptOfItsOwnDictationOnly)
{
    // The stored prompt is the expanded one: the placeholder for the context is what lets the
    // copied text show up in it, which the check after the dictation looks for.
    managers->useLanguageModel(Model::gpt4oMini(), "Fix it{{ CONTEXT }}");
    managers->edit([](Mode& m) { m.contextFromClipboard = true; });
    insertion.recent = "copied before";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    ASSERT_TRUE(delegate->whisperState()->activeRecordingMetadata());
    EXPECT_TRUE(delegate->whisperState()->activeRecordingMetadata()->prompt.contains("copied before"));

    // A file later on is rewritten without the clipboard of that recording.
    insertion.recent.clear();
    // The recent copy was cleared just before. If "copied before" still turned up in this prompt,
    // it could only come from what the first dictation left behind.
    delegate->handleOpenURLs({testsupport::testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(waitFor([&] { return saved == 2; }));
    ASSERT_TRUE(delegate->whisperState()->activeRecordingMetadata());
    EXPECT_FALSE(delegate->whisperState()->activeRecordingMetadata()->prompt.contains("copied before"));
    EXPECT_TRUE(delegate->applicationState().activeClipboardContent().isEmpty());
}

// Neither the error text nor the plain transcript may reach the user's document when the language
// model fails. The dictation ends in Ready with one alert, and the record is still written.
TEST_F(DictationScenario, LanguageModelErrorIsNeverPasted)
{
    Model lm = Model::gpt4oMini();
    managers->useLanguageModel(lm);
    languageModels.failWith = "HTTP 500";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"The language model did not answer"});
    EXPECT_EQ(alertMessages, QStringList{"HTTP 500"}); // the title is not repeated in the text
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// The mode is changed while the microphone is open. The capture must go on without a restart, and
// the mode that counts for the record is the one active at the end, "Meeting".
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
    // The manager's change alone is not what the test relies on: the signal that goes with a mode
    // switch is sent by hand here, so that the delegate handles it in the middle of the recording.
    emit Notifications::hub().modeActiveUpdate(true);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(state(), S::Recording);
    // Still one start after the switch. A second one would mean the capture was begun anew and the
    // words spoken before the switch were lost.
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_TRUE(recorder.capturing);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(delegate->whisperState()->activeRecordingMetadata()->modeName, QString("Meeting"));
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// Cancelling during recognition cannot take back the request already made, so the answer still
// arrives afterwards. It has to be recognised as belonging to a cancelled dictation: no paste, no
// record, no change of state.
TEST_F(DictationScenario, CancelDuringProcessingDiscardsTheResult)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    recognizer.hold = true;
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    ASSERT_EQ(state(), S::Processing);
    // This goes to the delegate directly, not through the cancel shortcut, and ends in Ready
    // without anybody confirming it.
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    recognizer.pending(); // the late result is dropped
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(state(), S::Ready);
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_EQ(saved, 0);
}

// A cancelled recording whose folder cannot be removed, while recording or while it is
// processed: the failure is logged and told in one alert, as a failed save is.
TEST_F(DictationScenario, ACancelledRecordingThatStaysOnDiskIsTold)
{
    // The error stays set for both rounds, so the removal fails the same way whether the cancel
    // comes during the capture or during recognition.
    recorder.removalError = QStringLiteral("/recordings/1700000001 could not be removed");
    for (const bool processing : {false, true}) {
        SCOPED_TRACE(processing ? "while processing" : "while recording");
        // Both lists are emptied in each round; without that, the wait for an alert in the second
        // round would be satisfied by the one from the first.
        alerts.clear();
        alertMessages.clear();
        testsupport::LogCapture log(QtWarningMsg);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        // The second round takes the dictation one step further, to a recogniser that has been
        // asked and has not answered, before it cancels.
        if (processing) {
            recognizer.hold = true;
            delegate->toggleRecording();
            ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
        }
        delegate->cancelRecording();
        ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(alerts, QStringList{"Could not remove the recording"});
        // Only the start is compared: the alert begins with the reason and may add more to it. The
        // title is checked separately, so a path in the message does not make the title change.
        EXPECT_TRUE(alertMessages.first().startsWith(*recorder.removalError)) << alertMessages.first().toStdString();
        EXPECT_TRUE(log.contains("The cancelled recording could not be removed"));
        ASSERT_TRUE(settle(S::Ready));
        recognizer.hold = false;
        // The unanswered callback is dropped without being called, and the hold is lifted, so that
        // nothing from this round can answer later on.
        recognizer.pending = {};
    }
}

// The reporting client follows the setting in both directions without a restart of the
// application.
TEST_F(DictationScenario, ErrorLoggingSwitchStartsAndStopsTheReportClient)
{
    UserDefaults::current().setValue(SettingsKey::crashReportEndpoint, QStringLiteral("http://127.0.0.1:9/report"));
    UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, true);
    // The signal carries no value, so the handler has to read the switch from the settings. The
    // setting must therefore be written before the signal is sent, here and in the second half.
    emit Notifications::hub().toggleErrorTracking();
    EXPECT_TRUE(CrashReporter::current().isStarted());
    UserDefaults::current().setValue(SettingsKey::errorLoggingEnabled, false);
    emit Notifications::hub().toggleErrorTracking();
    EXPECT_FALSE(CrashReporter::current().isStarted());
}

// Onboarding opens when it has not been completed and something is still missing: the permission
// or the model. With both in place it stays closed even if it was never completed, and once
// completed it stays closed even if both are missing.
TEST_F(DictationScenario, OnboardingOpensUntilItIsCompleted)
{
    EXPECT_EQ(windows.onboarding, 0) << "trusted, with a model on disk: nothing to do at launch";
    struct Row {
        bool completed, trusted, modelOnDisk;
        // How many times the window is expected to open for the row: 0 or 1.
        int opens;
    } rows[] = {{false, true, true, 0}, {false, false, true, 1}, {false, true, false, 1}, {true, false, false, 0}};
    for (const Row& row : rows) {
        UserDefaults::current().setValue(SettingsKey::completedOnboarding, row.completed);
        context.trusted = row.trusted;
        managers->setOnDisk(Model::tiny(), row.modelOnDisk);
        // The window counter runs on through the rows, so each row is judged by the difference and
        // not by the total.
        const int before = windows.onboarding;
        delegate->showOnboardingIfNeeded();
        EXPECT_EQ(windows.onboarding - before, row.opens) << row.completed << row.trusted << row.modelOnDisk;
    }
}

// Without the local model there is nothing to recognise with, so the download window opens instead
// and the microphone is not touched. The state has to be Ready, not left in Initializing.
TEST_F(DictationScenario, MissingLocalModelOpensDownloadAndStartsNothing)
{
    managers->setOnDisk(Model::tiny(), false);
    delegate->toggleRecording();
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(windows.downloads, 1);
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_EQ(state(), S::Ready);
}

// A start that found no model is remembered and carried out when the model arrives. The request is
// used up by that: one download leads to one recording.
TEST_F(DictationScenario, TheDictationThatAskedForAMissingModelRunsOnceItIsDownloaded)
{
    const QString tiny = Model::tiny().id;
    // A shortcut start waits for the download and records once it completed.
    managers->setOnDisk(Model::tiny(), false);
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    // Two signals that must not start anything: progress of the right model at 1 percent, and a
    // finished download of a different model. Checking just the progress value, or just the model,
    // would let one of them through.
    emit managers->models.downloadEntryChanged(tiny, true, 0.01);
    emit managers->models.downloadEntryChanged("another-model", true, 1.0);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.starts, 0) << "only its own model's completion starts it";
    // Putting the model on disk stands for the end of its download. Nothing else is pressed or
    // sent before the recording starts, so the start comes from the remembered request.
    managers->setOnDisk(Model::tiny(), true);
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_EQ(recognizer.loads, 1);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    managers->setOnDisk(Model::tiny(), true); // a later completion runs nothing
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.starts, 1);
}

// The same waiting as for a recording, but for a file that was handed over. It is not read before
// the model is there, and the recorder plays no part in it.
TEST_F(DictationScenario, AFileThatAskedForAMissingModelIsTranscribedOnceItIsDownloaded)
{
    const QString tiny = Model::tiny().id;
    managers->setOnDisk(Model::tiny(), false);
    delegate->handleOpenURLs({testsupport::testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    EXPECT_EQ(recognizer.transcriptions, 0);
    managers->setOnDisk(Model::tiny(), true);
    // The time limit is five seconds here because a real audio file has to be read and processed.
    ASSERT_TRUE(waitFor([&] { return saved == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(recognizer.transcriptions, 1);
    EXPECT_EQ(fileRecordings().size(), 1) << "the file gets its recording folder";
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// There are two ways for a waiting recording to lose its turn: its download ends without the
// model, or a newer request comes in. In both, a later completion must not open the microphone,
// since the user no longer expects it.
TEST_F(DictationScenario, AFailedDownloadOrANewerRequestDropsTheWaitingDictation)
{
    const QString tiny = Model::tiny().id;
    // Failed or cancelled: the entry goes, and a later completion runs nothing.
    managers->setOnDisk(Model::tiny(), false);
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    // The false means that the model's download entry is gone, with no model on disk. That ends
    // the waiting for good: the completion that follows a moment later finds no request.
    emit managers->models.downloadEntryChanged(tiny, false, 0.0);
    testsupport::spin(std::chrono::milliseconds(30));
    managers->setOnDisk(Model::tiny(), true);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.starts, 0);
    EXPECT_EQ(state(), S::Ready);

    // A newer request (a file) takes the place of the waiting recording.
    managers->setOnDisk(Model::tiny(), false);
    delegate->toggleRecording();
    // The counter runs on: 1 from the first half, 2 for this recording and 3 for the file. Each
    // request that lacks the model asks for the download window again.
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 2; }));
    delegate->handleOpenURLs({testsupport::testDataPath("speech_dialogue.wav")});
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 3; }));
    // Emptied here, so that the count at the end looks only at what happens after the download.
    states.clear();
    managers->setOnDisk(Model::tiny(), true);
    ASSERT_TRUE(waitFor([&] { return saved == 1; }, std::chrono::seconds(5)));
    testsupport::spin(std::chrono::milliseconds(50));
    // A single transcription in the whole test, the one of the file: neither of the two recordings
    // got as far as the recogniser.
    EXPECT_EQ(recognizer.transcriptions, 1);
    EXPECT_EQ(std::count(states.begin(), states.end(), S::Recording), 0) << "the dropped recording never starts";
    EXPECT_TRUE(alerts.isEmpty());
}

// A recording waits for the download only while the download window stays open; once
// the user closed it, a completed download starts nothing.
TEST_F(DictationScenario, ClosingTheDownloadWindowDropsTheWaitingRecording)
{
    managers->setOnDisk(Model::tiny(), false);
    shortcuts.press(Shortcut::toggleRecording);
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    ASSERT_TRUE(windows.closeDownloadWindow);
    // This plays the user closing the window. It comes before the model arrives; the other way
    // round the recording would rightly start.
    windows.closeDownloadWindow();
    managers->setOnDisk(Model::tiny(), true);
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.starts, 0) << "a recording started without the user";
    EXPECT_EQ(state(), S::Ready);
    EXPECT_TRUE(alerts.isEmpty()) << "the user closed the window: nothing to say";
}

// Files handed over while the model is missing all wait, and run in order once it
// arrived; so does a file handed over during a recording, once that recording ended.
TEST_F(DictationScenario, EveryFileWaitsForTheDownloadAndRunsInOrder)
{
    // Two different files, told apart later by their lengths.
    const QString a = testsupport::testDataPath("speech_one_voice.wav");
    const QString b = testsupport::testDataPath("speech_dialogue.wav");
    managers->setOnDisk(Model::tiny(), false);
    delegate->handleOpenURLs({a});
    ASSERT_TRUE(waitFor([&] { return windows.downloads == 1; }));
    // Unlike a waiting recording, a waiting file is not replaced by the next request: both have to
    // run.
    delegate->handleOpenURLs({b});
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_TRUE(fileRecordings().isEmpty());
    managers->setOnDisk(Model::tiny(), true);
    ASSERT_TRUE(waitFor([&] { return saved == 2; }, std::chrono::seconds(5)));
    // Each recording folder is identified by the number of frames in it, and the list is in the
    // order of the folders. This works as long as the two test files differ in length; replacing
    // one with a file of equal length would hide a wrong order.
    EXPECT_EQ(fileRecordingFrames(), (QList<quint64>{framesOf(a), framesOf(b)}));
    EXPECT_TRUE(alerts.isEmpty());

    // The last record was saved, but the state may still be on its way. A press that arrives
    // during processing is ignored, so the test waits for a resting state before it toggles.
    ASSERT_TRUE(waitFor([&] { return state() == S::Complete || state() == S::Ready; }));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->handleOpenURLs({a});
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(fileRecordings().size(), 2) << "the file waits for the recording";
    delegate->toggleRecording();
    // Four records by now: two files from the download, the dictation, and the file that waited
    // for it. The frame list below has three entries, since it covers the files only.
    ASSERT_TRUE(waitFor([&] { return saved == 4; }, std::chrono::seconds(5)))
        << "the file handed over during the recording runs after it";
    EXPECT_EQ(fileRecordingFrames(), (QList<quint64>{framesOf(a), framesOf(b), framesOf(a)}));
}

// The download ends without the file, or its window is closed: one alert names every
// file that waited, and none of them runs later.
TEST_F(DictationScenario, TheFilesLeftWithoutTheModelAreNamedInOneAlert)
{
    const QString a = testsupport::testDataPath("speech_one_voice.wav");
    const QString b = testsupport::testDataPath("speech_dialogue.wav");
    const QString tiny = Model::tiny().id;
    // Both ways of ending without a model have to give the same alert. The first round leaves the
    // model on disk, so each round takes it away again before it hands the files over.
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "download failed");
        alerts.clear();
        alertMessages.clear();
        managers->setOnDisk(Model::tiny(), false);
        delegate->handleOpenURLs({a, b});
        ASSERT_TRUE(waitFor([&] { return windows.downloads >= 1; }));
        if (closeWindow) {
            windows.closeDownloadWindow();
        } else {
            // Progress first and then the vanished entry, as for a download that had begun and
            // then failed. The first signal must not yet give the files up.
            emit managers->models.downloadEntryChanged(tiny, true, 0.2);
            emit managers->models.downloadEntryChanged(tiny, false, 0.0);
        }
        ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
        testsupport::spin(std::chrono::milliseconds(30));
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first(), "2 files were not transcribed");
        const QString message = alertMessages.first();
        // Both paths have to be in the one message, and in the order they were handed over, so
        // that the user can tell what to hand over again.
        EXPECT_TRUE(message.contains(a) && message.contains(b) && message.indexOf(a) < message.indexOf(b))
            << message.toStdString();
        // The model arrives after the files were given up. Nothing may run now: the user has been
        // told that they were not transcribed, and a paste out of the blue would contradict it.
        managers->setOnDisk(Model::tiny(), true);
        testsupport::spin(std::chrono::milliseconds(50));
        EXPECT_TRUE(fileRecordings().isEmpty());
        EXPECT_EQ(alerts.size(), 1);
    }
}

// A recorder that cannot start must not leave traces of a recording: the state goes back to Ready
// and the cancel shortcut is given back to other programs.
TEST_F(DictationScenario, RecorderFailureShowsAlertAndReturnsReady)
{
    recorder.startError = "No microphone was found";
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return alerts.contains("Could not start recording"); }));
    ASSERT_TRUE(settle(S::Ready));
    EXPECT_FALSE(shortcuts.enabled[Shortcut::cancelRecording]);
}

// Both rules fit the first front application: the editor mode by the program's name, the mail mode
// by the site. The site is the more precise one and wins. On another site only the program's name
// fits, and the editor mode is taken.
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
    context.front = FrontApplication{.name = "Firefox", .url = QString("https://mail.example.com/inbox")};
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_EQ(managers->modes.activeModeKey(), "mail");
    // The mode is picked when a recording starts, so this one has to end before the new front
    // application can take effect. It also shows that the mail mode does not stick.
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    context.front = FrontApplication{.name = "Firefox", .url = QString("https://elsewhere.example")};
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_EQ(managers->modes.activeModeKey(), "editor");
}

// Clipboard and selection are captured at the start and kept apart, each under its own setting. A
// copy made during the recording replaces the clipboard text that was captured at the start.
TEST_F(DictationScenario, ClipboardAndSelectionContext)
{
    managers->edit([&](Mode& m) { m.contextFromClipboard = true; });
    managers->edit([&](Mode& m) { m.contextFromSelection = true; });
    insertion.recent = "copied before";
    context.selection = "selected words";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // The contents may arrive just after Recording was published, so they get a moment before they
    // are compared.
    testsupport::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(delegate->applicationState().activeClipboardContent(), "copied before");
    EXPECT_EQ(delegate->applicationState().activeSelectionContent(), "selected words");
    delegate->whisperState()->clipboardChanged("copied during");
    EXPECT_EQ(delegate->applicationState().activeClipboardContent(), "copied during");
}

// The links an outside program can send: choosing a mode, opening the settings and starting a
// recording. The key of a mode is looked up among the known ones, so "meeting" is accepted and a
// path changes nothing.
TEST_F(DictationScenario, DeeplinksTable)
{
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    meeting.voiceModelID = Model::tiny().id;
    managers->add(meeting);
    delegate->handleOpenURLs({"sayloft://mode?key=meeting"});
    EXPECT_EQ(managers->modes.activeModeKey(), "meeting");
    delegate->handleOpenURLs({"sayloft://mode?key=../etc/passwd", "sayloft://settings"});
    EXPECT_EQ(managers->modes.activeModeKey(), "meeting");
    EXPECT_EQ(windows.settingsOpened, 0); // the rest of the list is dropped
    // The same link works when it comes alone. So it was the bad entry in front of it, and not the
    // link, that kept the settings closed before.
    delegate->handleOpenURLs({"sayloft://settings"});
    EXPECT_EQ(windows.settingsOpened, 1);

    // With the recording window switched off, nothing on screen would show that a link had opened
    // the microphone. The link is therefore refused until the window is switched on again.
    UserDefaults::current().setValue(SettingsKey::recordingViewEnabled, false);
    delegate->handleOpenURLs({"sayloft://record"});
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.starts, 0); // never a silent recording
    UserDefaults::current().setValue(SettingsKey::recordingViewEnabled, true);
    delegate->handleOpenURLs({"sayloft://record"});
    ASSERT_TRUE(settle(S::Recording));
    EXPECT_TRUE(windows.recordingVisible);
}

// A file takes the same last steps as a dictation: it ends in Complete, pastes its text and is
// saved.
TEST_F(DictationScenario, TranscribeFileThroughTheSameCompletion)
{
    const QString file = testsupport::testDataPath("speech_one_voice.wav");
    delegate->handleOpenURLs({file});
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    // The check on the alert follows without any waiting, so a missing file has to be reported
    // before handleOpenURLs returns.
    delegate->handleOpenURLs({tmp.filePath("missing.wav")});
    EXPECT_TRUE(alerts.contains("Could not transcribe file"));
}

// The diarizer is left as made, with no speaker turns. Its empty answer must not empty the
// transcript.
TEST_F(DictationScenario, DiarizationWithoutTurnsKeepsText)
{
    auto fake = std::make_shared<FakeDiarizer>();
    diarizer = fake;
    managers->edit([&](Mode& m) { m.diarize = true; });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// The result passes through the clipboard, so what the user had there is put back after a delay.
// The delay is given in seconds: 0.05 is 50 ms.
TEST_F(DictationScenario, RestoreClipboardAfterDelay)
{
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    insertion.pasteboard = "previous";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // This has to run before the 50 ms are over, while the result is still on the clipboard. Do
    // not put a wait between the settle above and this line.
    EXPECT_EQ(insertion.pasteboard, "hello world");
    ASSERT_TRUE(waitFor([&] { return insertion.pasteboard == "previous"; }));
    EXPECT_FALSE(delegate->whisperState()->resultLeftOnClipboard());
}

// When no place for the text could be confirmed, the clipboard may be the user's only way to the
// result, so the restore is left out although it is switched on.
TEST_F(DictationScenario, AResultWithNoConfirmedTargetStaysOnTheClipboard)
{
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    insertion.pasteboard = "previous";
    insertion.targetConfirmed = false; // no focused editable element, nor a terminal
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_TRUE(waitFor([&] { return delegate->whisperState()->resultLeftOnClipboard(); }));
    // Four times the delay of 50 ms, so a restore that was merely late would have happened by now.
    testsupport::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(insertion.restores, 0);
    EXPECT_EQ(insertion.pasteboard, "hello world");
}

// What tells where a paste went, and what follows: the user's clipboard comes back
// wherever the result landed and wherever nothing can tell; it stays away only where the
// desktop tells the result could land nowhere, which then keeps it on the clipboard. The
// window closes only for a paste seen to land. Every result is in the history.
TEST_F(DictationScenario, TheUsersClipboardComesBackUnlessTheResultCouldLandNowhere)
{
    using Target = InsertionPort::Target;
    // One row is one desktop. The first fields say what the desktop and the focused field can
    // tell, the last two what has to follow; the two groups are independent, since a restored
    // clipboard does not mean that the window closes.
    struct Case {
        const char* name;
        std::optional<Target> landing; // none: the desktop never tells
        bool terminal; // the paste keystroke went to a terminal
        std::optional<FocusedElement> field; // what has the focus
        int readDelayMs; // how late the field's reads are answered; -1: never
        bool fieldShowsResult; // after the paste
        bool windowCloses, leftOnClipboard;
    };
    const FocusedElement draft{QString("Draft"), true};
    // Two rows show the difference. A focused field that stays "Draft" gives the clipboard back
    // but keeps the window open, as no paste was seen. A desktop that answers "nowhere" keeps the
    // result on the clipboard, and the window stays open too.
    const Case cases[] = {
        {"the field changed", Target::unknown, false, draft, 0, true, true, false},
        {"a terminal", Target::unknown, true, std::nullopt, -1, false, true, false},
        {"the field read too late before the paste, showing the text later", Target::unknown, false, draft, 600, true,
         true, false},
        {"a focused field that stays as it was", Target::editableElement, false, draft, 0, false, false, false},
        {"a program that shows no tree", Target::unknown, false, std::nullopt, 0, false, false, false},
        {"a field never read, and the desktop never tells", std::nullopt, false, draft, -1, false, false, false},
        {"nothing that takes text", Target::nowhere, false, std::nullopt, 0, false, false, true},
    };
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insertion.pasteboard = "copied by the user";
        insertion.restores = 0;
        // For a row without an answer the value is only a filler; landingUnanswered is what counts
        // then.
        insertion.landing = c.landing.value_or(Target::unknown);
        insertion.landingUnanswered = !c.landing;
        // An empty optional compares unequal to any target, so the row in which the desktop does
        // not tell counts as not confirmed.
        insertion.targetConfirmed = c.landing == Target::editableElement;
        insertion.terminal = c.terminal;
        context.focused = c.field;
        context.readDelayMs = c.readDelayMs;
        const int savedBefore = saved;
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        EXPECT_EQ(insertion.pasted.last(), "hello world");
        // The field changes only after the dictation completed, so that a prompt first read sees
        // "Draft" and a later one "Draft hello world". In the row with 600 ms the first read comes
        // too late for that comparison, and finding the result in the text has to be enough.
        if (c.fieldShowsResult)
            context.focused = FocusedElement{QString("Draft hello world"), true};
        if (c.leftOnClipboard) {
            ASSERT_TRUE(waitFor([&] { return delegate->whisperState()->resultLeftOnClipboard(); }, 10s));
            EXPECT_EQ(insertion.restores, 0);
            EXPECT_EQ(insertion.pasteboard, "hello world");
        } else {
            // The window, if it closes, closes before the restore that follows the delay.
            ASSERT_TRUE(waitFor([&] { return insertion.restores > 0; }, 10s));
            EXPECT_EQ(insertion.restores, 1);
            EXPECT_EQ(insertion.pasteboard, "copied by the user");
            EXPECT_FALSE(delegate->whisperState()->resultLeftOnClipboard());
        }
        EXPECT_EQ(windows.recordingVisible, !c.windowCloses);
        EXPECT_EQ(delegate->whisperState()->resultText(), "hello world");
        EXPECT_EQ(saved, savedBefore + 1);
        // Closes the window for the next row, whatever this one expected, so that its visibility
        // there is the work of the new dictation.
        windows.closeRecordingWindow();
        context.readDelayMs = 0;
    }
}

// A second dictation before the first one's restore: the clipboard then holds the first
// result, and the one that comes back in the end is still the user's, whether the second
// result went onto the clipboard or the clipboard refused it.
TEST_F(DictationScenario, TwoDictationsWithinTheRestoreDelayGiveBackTheUsersClipboard)
{
    // Long enough for both dictations to finish before the first restore is due. With a short
    // delay the first restore would come in between, and the case this test is about would not
    // arise.
    const double delaySeconds = 2;
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, delaySeconds);
    insertion.landing = InsertionPort::Target::editableElement;
    for (const bool secondRefused : {false, true}) {
        SCOPED_TRACE(secondRefused ? "the second copy refused" : "both copies taken");
        insertion.pasteboard = "copied by the user";
        insertion.pasted.clear();
        for (int i = 0; i < 2; ++i) {
            // Only the second copy of the second round is refused. The first result is then still
            // on the clipboard, and it must not be mistaken for something the user copied.
            insertion.refuseCopies = secondRefused && i == 1;
            delegate->toggleRecording();
            ASSERT_TRUE(settle(S::Recording));
            delegate->toggleRecording();
            ASSERT_TRUE(settle(S::Complete));
        }
        insertion.refuseCopies = false;
        // A refused copy is not pasted, so that round has a single paste, the one of the first
        // dictation.
        EXPECT_EQ(insertion.pasted.size(), secondRefused ? 1 : 2);
        // Timers fire in the order they are due: this one after every restore.
        bool restoresDue = false;
        // With a delay of 2 seconds this gives 2 x 1100 + 100 = 2300 ms, counted from after the
        // last dictation. A coarse Qt timer may be off by about 5 percent, 100 ms here, so the
        // restores are due before this one.
        QTimer::singleShot(int(delaySeconds * 1100) + 100, Qt::PreciseTimer, [&] { restoresDue = true; });
        ASSERT_TRUE(waitFor([&] { return restoresDue; }, 20s));
        EXPECT_EQ(insertion.pasteboard, "copied by the user");
    }
}

// The clipboard turns down the result, so the paste keystroke would insert whatever the user had
// copied. The rows check that this holds for every way of inserting and with the restore on or
// off; typing is given up as well.
TEST_F(DictationScenario, AResultTheClipboardRefusedIsNeitherInsertedNorRestoredOver)
{
    struct Case {
        const char* name;
        bool simulateKeypresses, restoreClipboard, targetConfirmed;
    };
    const Case cases[] = {
        {"paste", false, false, true},
        {"paste, then restore", false, true, true},
        {"paste, no target to restore for", false, true, false},
        {"typing, then restore", true, true, true},
    };
    insertion.refuseCopies = true;
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::current().setValue(SettingsKey::simulateKeypressesEnabled, c.simulateKeypresses);
        UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, c.restoreClipboard);
        insertion.targetConfirmed = c.targetConfirmed;
        insertion.pasteboard = "copied by the user";
        context.focused = FocusedElement{QString("before"), true};
        // The counter runs on through the rows; each of them has to add exactly one record,
        // because the history is now the one place besides the window where the result can be
        // found.
        const int savedBefore = saved;
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        // The field changes for another reason: no paste is there to be confirmed.
        context.focused = FocusedElement{QString("before and after"), true};
        testsupport::spin(std::chrono::milliseconds(300)); // past the restore's delay and a field check
        // The user's clipboard would be pasted in place of the result: nothing goes in, nothing
        // is put back, and no notice says the result is on the clipboard.
        EXPECT_TRUE(windows.recordingVisible);
        EXPECT_TRUE(insertion.pasted.isEmpty());
        EXPECT_TRUE(insertion.typed.isEmpty());
        EXPECT_EQ(insertion.restores, 0);
        EXPECT_EQ(insertion.pasteboard, "copied by the user");
        EXPECT_FALSE(delegate->whisperState()->resultLeftOnClipboard());
        EXPECT_EQ(delegate->whisperState()->resultText(), "hello world");
        EXPECT_EQ(saved, savedBefore + 1); // the history keeps it
    }
}

// The menu shows the list of modes only if there is a choice to make. The second half changes what
// a click on the status item does.
TEST_F(DictationScenario, StatusMenuListsModesWhenThereAreTwo)
{
    // The titles are read afresh at each call, because the menu is rebuilt when the modes change.
    auto titles = [&] {
        QStringList t;
        for (QAction* a : delegate->statusMenu()->actions())
            t << a->text();
        return t;
    };
    EXPECT_FALSE(titles().contains("Select Mode"));
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    managers->add(meeting);
    emit Notifications::hub().modeStateUpdated();
    EXPECT_TRUE(titles().contains("Select Mode"));
    EXPECT_TRUE(titles().contains("Default (English)"));
    EXPECT_TRUE(titles().contains("Quit"));
    // An attached menu opens on a click. When a click is to start a recording, the menu has to be
    // detached, or the click would open it instead; the null check below is that other half.
    EXPECT_EQ(statusItem.menu(), delegate->statusMenu());
    UserDefaults::current().setValue(SettingsKey::menubarClickStartsRecording, true);
    emit Notifications::hub().menubarConfigurationChange();
    EXPECT_EQ(statusItem.menu(), nullptr);
    emit statusItem.leftClicked();
    ASSERT_TRUE(settle(S::Recording));
}

// A paste that is seen to land closes the window, and closing it gives up the cancel shortcut. If
// the shortcut stayed claimed, the key would be missing in other programs from then on.
TEST_F(DictationScenario, CancelShortcutIsReleasedWhenTheWindowCloses)
{
    // The field needs a known text before the paste, so that the later change to it can be
    // recognised as the result landing.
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

// Runs dictations with a language model on this machine instead of a cloud one, to cover its two
// failures: loading and answering.
class LocalLanguageModelScenario : public DictationScenario {
protected:
    void SetUp() override
    {
        // The base has to come first: it creates the managers that the next lines use.
        DictationScenario::SetUp();
        Model lm = Model::phi2();
        managers->useLanguageModel(lm);
    }
};

// The local model's answer is pasted in the same way as the one from the cloud, and it is asked
// once for a dictation.
TEST_F(LocalLanguageModelScenario, AnswerIsPasted)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"rewritten"});
    EXPECT_EQ(languageModels.localCalls, 1);
    EXPECT_TRUE(alerts.isEmpty());
}

// The model fails to load while the user is already speaking. The recording is not stopped for
// that: it is transcribed and saved, and the failure is told once, not again when the answer would
// be needed.
TEST_F(LocalLanguageModelScenario, FailedLoadEndsReadyWithOneAlertAndTheRecordingKept)
{
    languageModels.loadFailWith = "Could not load the model file";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording)); // the recording starts anyway
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"Could not load Language model"});
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(QFile::exists(metaPath()));
    // The recogniser's own words are in the record although nothing was pasted, so the user can
    // still get at them.
    EXPECT_EQ(delegate->whisperState()->activeRecordingMetadata()->rawResult, QString("hello world"));
}

// Here the model loads and then fails to answer. The alert has a different title from the one for
// a failed load, so the user can tell the two apart.
TEST_F(LocalLanguageModelScenario, FailedCompletionEndsReadyWithOneAlert)
{
    languageModels.localFailWith = "Llama context not initialized";
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"The language model did not answer"});
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// A recording has 16,000 samples in this test. With speech found, 8,000 of them go to the
// recogniser; with none found it is not called and nothing is pasted, yet the dictation still
// completes; if the detector fails, all 16,000 are used, because losing speech is worse than
// keeping silence.
TEST_F(DictationScenario, VoiceActivityResultDecidesWhatIsRecognised)
{
    struct Case {
        const char* name;
        bool fails, silent;
        size_t recognised; // samples handed to the recogniser; 0: not called
        QStringList pasted;
    };
    const Case cases[] = {
        {"speech found: trimmed", false, false, 8000, {"hello world"}},
        {"no speech: silent", false, true, 0, {}},
        {"detector failed: every sample kept", true, false, 16000, {"hello world"}},
    };
    UserDefaults::current().setValue(SettingsKey::enableSilenceRemoval, true);
    detector = std::make_shared<FakeSilenceDetector>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        detector->fails = c.fails;
        detector->silent = c.silent;
        // Set back in each row, since 0 stands for a recogniser that was not called and the value
        // of the row before would hide that.
        recognizer.lastSampleCount = 0;
        insertion.pasted.clear();
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        testsupport::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(recognizer.lastSampleCount, c.recognised);
        EXPECT_EQ(insertion.pasted, c.pasted);
        // Only the row with speech writes the trimmed 8,000 samples. The silent row hands nothing
        // to the recogniser but still writes the full 16,000, so the recording can be listened to
        // afterwards.
        EXPECT_EQ(recorder.lastWritten.size(), c.recognised == 8000 ? 8000u : 16000u);
    }
}

// After an idle time of 0.05 seconds the voice model and the silence detector are let go together.
// The second round shows that both come back for the next dictation and are let go again.
TEST_F(DictationScenario, TheIdleUnloadReleasesTheModelAndTheSilenceDetector)
{
    UserDefaults::current().setValue(SettingsKey::enableSilenceRemoval, true);
    UserDefaults::current().setValue(SettingsKey::voiceModelActiveDelay, 0.05);
    detector = std::make_shared<FakeSilenceDetector>();
    int unloads = 0;
    QObject::connect(delegate->whisperState(), &WhisperState::voiceModelUnloaded, &observer, [&] { ++unloads; });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        // Loads and detectors are counted over both rounds. A count that stays behind the round
        // would mean that something had survived the unload.
        EXPECT_EQ(recognizer.loads, round);
        EXPECT_EQ(detectorsMade, round);
        ASSERT_TRUE(waitFor([&] { return unloads == round; }));
        EXPECT_FALSE(recognizer.hasContext());
        // The one owner left is the fixture's own pointer. Any other holder would keep the memory
        // of a real detector in use after the unload.
        EXPECT_EQ(detector.use_count(), 1) << "the detector is held after the unload";
    }
}

// Long recordings are large, so the samples are passed on by sharing. Comparing addresses proves
// it: equal contents alone would not show whether a copy was made.
TEST_F(DictationScenario, TheRoadReadsTheRecordersOwnBuffer)
{
    // The recorder's buffer reaches the recogniser and the WAV writer without a copy,
    // untrimmed and trimmed to one speech range alike.
    recorder.sharedMic = RecordingSamples::adopt(std::vector<float>(32000, 0.1f));
    const float* buffer = recorder.sharedMic->data();
    detector = std::make_shared<FakeSilenceDetector>();
    // One range, from sample 16,000 up to 24,000. The trimmed audio is then a window into the same
    // buffer, beginning at buffer + 16000 and 8,000 samples long.
    detector->ranges = std::vector<std::pair<size_t, size_t>>{{16000, 24000}};
    // Silence removal switched on after the voice model was loaded applies at once.
    for (const bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed" : "untrimmed");
        UserDefaults::current().setValue(SettingsKey::enableSilenceRemoval, trim);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        const float* expected = trim ? buffer + 16000 : buffer;
        EXPECT_EQ(recognizer.lastSampleData, expected);
        EXPECT_EQ(recognizer.lastSampleCount, trim ? 8000u : 32000u);
        EXPECT_EQ(recorder.lastWrittenData, expected);
    }
}

// The microphone goes away in the middle of a recording. The dictation stops by itself, without a
// second press, and is processed like any other, with one alert to explain the early end.
TEST_F(DictationScenario, LostMicrophoneStopsProcessesAndTellsOnce)
{
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    recorder.loseMicrophone("The audio device is not available");
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"}); // what was captured is kept
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    EXPECT_EQ(alerts, QStringList{"The recording stopped early"});
    EXPECT_EQ(alertMessages, QStringList{"The audio device is not available"});

    // The next dictation tells nothing.
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return saved == 2; }));
    // The total is still 1. The reason for the early stop has to be forgotten with its dictation,
    // or the next one would report it again.
    EXPECT_EQ(alerts.size(), 1);
}

// In live mode the text comes in pieces over a socket, and the last piece may arrive after the
// recording has stopped. Pasting as soon as the user stops would lose it.
TEST_F(DictationScenario, LiveFinalsAfterCloseStreamAreInsertedAndStored)
{
    managers->edit([&](Mode& m) {
        m.voiceModelID = Model::deepgramNova2().id;
        m.realtimeOutput = true;
    });
    // The replacement turns "there." into "everyone." and keeps the full stop. It is applied to
    // the finished text, so the raw result in the record still has the word as it was recognised.
    ASSERT_TRUE(vocabulary.save(vocabulary.vocabulary(), {Replacement::make("there", "everyone")}));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    // Finals can only be sent over an open connection, and Recording may be reached before there
    // is one.
    ASSERT_TRUE(waitFor([&] { return micSocket.connects == 1; }));
    micSocket.final("Hello");
    micSocket.finalsOnClose = {"there."}; // the service's last words come after CloseStream
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(micSocket.closes, 1);
    // An ASSERT on the size, because the next line reads the first entry.
    ASSERT_EQ(insertion.pasted.size(), 1);
    EXPECT_EQ(insertion.pasted[0], "Hello everyone.");
    EXPECT_EQ(delegate->whisperState()->resultText(), "Hello everyone."); // cleaned once, not overwritten
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->rawResult.contains("there."));
    EXPECT_EQ(meta->result, QString("Hello everyone."));
}

// The chime belongs to the completion, not to the Complete state. Rebuilding the menu and changing
// the mode three different ways all happen while that state is still shown, and none of them may
// ring again.
TEST_F(DictationScenario, CompletionChimesOnceMenuRebuildsStaySilent)
{
    Mode meeting;
    meeting.key = "meeting";
    meeting.name = "Meeting";
    meeting.voiceModelID = Model::tiny().id;
    managers->add(meeting);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(chimes, 1);
    emit Notifications::hub().modeStateUpdated();
    delegate->selectMode("meeting");
    delegate->handleOpenURLs({"sayloft://mode?key=default"});
    emit Notifications::hub().modeActiveUpdate(true);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(statusItem.icon(), "IconComplete");
}

// Files that arrive during a transcription wait their turn. The third one is the first file again
// and comes by a signal, not as an opened file, so both ways in have to feed the same queue and a
// repeated file has to run twice.
TEST_F(DictationScenario, FilesHandedOverWhileOneRunsAreQueuedInOrder)
{
    const QString first = testsupport::testDataPath("speech_one_voice.wav");
    const QString second = testsupport::testDataPath("speech_dialogue.wav");
    recognizer.hold = true;
    delegate->handleOpenURLs({first});
    ASSERT_TRUE(waitFor([&] { return bool(recognizer.pending); }));
    delegate->handleOpenURLs({second});
    emit Notifications::hub().startTranscribeFromFile(first);
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(recognizer.transcriptions, 1);
    // Lifted before the held answer is given. That answer lets the next file begin, and with the
    // hold still on it would be stuck in turn.
    recognizer.hold = false;
    recognizer.pending();
    ASSERT_TRUE(waitFor([&] { return saved == 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(recognizer.transcriptions, 3);
    EXPECT_EQ(insertion.pasted.size(), 3);
    EXPECT_EQ(fileRecordingFrames(), (QList<quint64>{framesOf(first), framesOf(second), framesOf(first)}))
        << "each file its own recording folder, in the order handed over";
    EXPECT_TRUE(alerts.isEmpty());
}

// A recogniser may report times beyond the end of the audio. For one second of audio, an end of
// 2.5 becomes 1.0, and a segment from 1.5 to 3.0 shrinks to the single point 1.0. It is kept and
// not removed, so three segments stay three.
TEST_F(DictationScenario, SegmentTimesAreClampedToTheAudio)
{
    recognizer.result = Transcript{"hello world",
                                   {Segment{"hello", 0.0f, 0.6f, {}, {}}, Segment{"world", 0.6f, 2.5f, {}, {}},
                                    Segment{"ghost", 1.5f, 3.0f, {}, {}}}};
    delegate->toggleRecording(); // one second of audio
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->segments.size(), 3);
    EXPECT_FLOAT_EQ(meta->segments[0].end, 0.6f);
    EXPECT_FLOAT_EQ(meta->segments[1].end, 1.0f);
    EXPECT_FLOAT_EQ(meta->segments[2].start, 1.0f);
    EXPECT_FLOAT_EQ(meta->segments[2].end, 1.0f);
}

// The limit itself does not ask: at exactly 30,000 ms the recording is dropped at once, and one
// millisecond more brings up the question.
TEST_F(DictationScenario, CancelAsksOnlyPastThirtySeconds)
{
    for (const auto& [heldMs, asks] : {std::pair{30'000, false}, std::pair{30'001, true}}) {
        SCOPED_TRACE(heldMs);
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        nowMs += heldMs;
        shortcuts.press(Shortcut::cancelRecording);
        testsupport::spin(std::chrono::milliseconds(30));
        EXPECT_EQ(delegate->applicationState().displayState() == ApplicationState::DisplayState::cancelRecording, asks);
        // In the round without a question the recording is already cancelled by the shortcut;
        // sending the confirmation there would cancel twice.
        if (asks)
            emit Notifications::hub().cancelRecording();
        ASSERT_TRUE(settle(S::Ready));
    }
}

// The address of the page in front picks the mode, and the transcript is pasted, but neither may
// be written to the log at info level.
TEST_F(DictationScenario, AddressesAndTextStayOutOfInfoLogs)
{
    Mode mail;
    mail.key = "mail";
    mail.name = "Mail";
    mail.voiceModelID = Model::tiny().id;
    mail.activationSites = {"mail.example.com"};
    managers->add(mail);
    FrontApplication firefox;
    firefox.name = "Firefox";
    firefox.url = QString("https://mail.example.com/inbox/secret");
    context.front = firefox;
    testsupport::LogCapture log(QtInfoMsg);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    // Shows that the address was really read and matched. Without this, its absence from the log
    // could just mean that it had not been looked at.
    EXPECT_EQ(managers->modes.activeModeKey(), "mail");
    EXPECT_FALSE(log.contains("mail.example.com")) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(log.contains("hello world")) << log.lines.join('\n').toStdString();
}

// The models are known before their keys, which come from the keychain later. An upload that
// starts in that gap has to wait for the key and not go out without one.
TEST_F(DictationScenario, UploadRightAfterLaunchWaitsForTheKeychain)
{
    managers->useVoiceModel(managers->addUploadModel("custom-upload", "My upload", QString("sk-from-keychain")));
    // As at launch: the stored models are read again and the keychain answers late.
    managers->keychain.readDelayMs = 50;
    managers->models.loadCustomModels();
    // Makes sure that the gap exists: the model is there and its key is still empty. If the
    // keychain answered at once, the rest of the test would prove nothing.
    ASSERT_TRUE(managers->models.voiceModel("custom-upload")->APIKey.value_or("").isEmpty());
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(cloud.uploads, 1);
    EXPECT_EQ(cloud.lastKey, "sk-from-keychain");
    EXPECT_EQ(insertion.pasted, QStringList{"from upload"});

    // No key stored at all: a clear error, and no request with an empty key.
    managers->keychain.readDelayMs = 0;
    // The same model is stored again, now without a key. Here waiting cannot help, so the
    // dictation ends with an alert that names the model, and the upload count stays at 1.
    managers->addUploadModel("custom-upload", "My upload", std::nullopt);
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    EXPECT_EQ(cloud.uploads, 1);
    EXPECT_EQ(alertMessages, QStringList{"No API key is stored for the voice model My upload"});
}

// A file can be what launches the application. It is handed over right after the launch call, with
// no run of the event loop in between, and must neither be lost nor wait for another request.
TEST_F(DictationScenario, FileGivenAtLaunchIsTranscribed)
{
    // A second delegate is built from the same ports, because the launch of the fixture's own one
    // is already over.
    AppDelegate& launched = app.build(ports, services);
    launched.applicationDidFinishLaunching();
    launched.handleOpenURLs({testsupport::testDataPath("speech_one_voice.wav")}); // before the first state lands
    ASSERT_TRUE(waitFor([&] { return saved == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(insertion.pasted, QStringList{"hello world"});
}

// The diarizer labels its turns with a bare number or with the name of a known voice. The word
// spoken from 0.1 to 0.3 falls into the first turn and the one from 0.6 to 0.9 into the second, so
// they get the speakers 1 and 2.
TEST_F(DictationScenario, RecognisedSpeakerProfilesKeepTheirNames)
{
    auto fake = std::make_shared<FakeDiarizer>();
    fake->turns = {{0.0f, 0.5f, "1"}, {0.5f, 1.0f, "Ann"}};
    diarizer = fake;
    managers->edit([&](Mode& m) { m.diarize = true; });
    recognizer.result
        = Transcript{" hi there", {Segment{" hi", 0.1f, 0.3f, {}, {}}, Segment{" there", 0.6f, 0.9f, {}, {}}}};
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->segments.size(), 2);
    EXPECT_EQ(meta->segments[0].speaker, 1);
    EXPECT_EQ(meta->segments[1].speaker, 2);
    // Only the speaker with a name is listed, with the number that the segments use for her.
    // Speaker 1 has no name to keep, so there is no entry.
    EXPECT_EQ(meta->speakers, (QList<RecordingSpeaker>{{"Ann", 2}}));
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    QFile file(metaPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"Ann\""));
}

// With live output on a model that sends no live text, the speakers are still followed during the
// recording. The stream is fed from the recorder's samples at a fixed interval, and it has to end
// together with the recording.
TEST_F(DictationScenario, LiveModesWithoutALiveSocketRunTheSpeakerStream)
{
    auto fake = std::make_shared<FakeDiarizer>();
    diarizer = fake;
    const auto& lines = speakerLines;
    // A short interval of 20 ms, so that the waits below span several rounds of the loop: 60 ms is
    // three of them and 80 ms is four.
    delegate->whisperState()->liveSpeakers().intervalMs = 20;
    managers->edit([&](Mode& m) { m.realtimeOutput = true; }); // on the local model
    // The recording begins with no samples at all, so that the first call to the stream can be
    // tied to the samples added below.
    recorder.mic.clear();
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    ASSERT_TRUE(waitFor([&] { return fake->streamsMade == 1; }));
    recorder.mic.assign(16000, 0.1f); // one second arrives
    ASSERT_TRUE(waitFor([&] { return fake->live->calls >= 1; }));
    testsupport::spin(std::chrono::milliseconds(60));
    EXPECT_EQ(fake->live->calls.load(), 1) << "only new samples are handed on";
    // The buffer grows from 16,000 to 24,000 samples. The stream has to get the 8,000 new ones and
    // not the whole buffer again, as the list of sizes shows.
    recorder.mic.resize(24000, 0.2f);
    ASSERT_TRUE(waitFor([&] { return fake->live->calls >= 2; }));
    EXPECT_EQ(fake->live->sizes, (std::vector<size_t>{16000, 8000}));
    ASSERT_TRUE(waitFor([&] { return lines->lines.size() == 2; }));
    EXPECT_EQ(lines->lines, (QStringList{"Speaker 1 spoke from 0.0 to 1.0", "Speaker 1 spoke from 0.0 to 1.0"}));
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Complete));
    // More samples after the end: a loop that was still running would hand them on and raise the
    // count to 3.
    recorder.mic.resize(32000, 0.2f);
    testsupport::spin(std::chrono::milliseconds(80));
    EXPECT_EQ(fake->live->calls.load(), 2) << "the loop ends with the recording";

    // A mode without live output starts no stream.
    managers->edit([&](Mode& m) { m.realtimeOutput = false; });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    testsupport::spin(std::chrono::milliseconds(60));
    EXPECT_EQ(fake->streamsMade, 1);
}

// The pieces of live text are published one by one and not joined, and they can be read as soon as
// they arrive. A cancel empties the list, so that the next recording does not begin with old
// words.
TEST_F(DictationScenario, LiveFinalsArePublishedAsChunks)
{
    managers->edit([&](Mode& m) {
        m.voiceModelID = Model::deepgramNova2().id;
        m.realtimeOutput = true;
    });
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording));
    ASSERT_TRUE(waitFor([&] { return micSocket.connects == 1; }));
    micSocket.final("Hello");
    micSocket.final("there.");
    EXPECT_EQ(delegate->whisperState()->realtimeText(), (QStringList{"Hello", "there."}));
    delegate->cancelRecording();
    ASSERT_TRUE(settle(S::Ready));
    EXPECT_TRUE(delegate->whisperState()->realtimeText().isEmpty());
}

// Local, uploaded, batch and live recognition differ in how the text is obtained, but start, stop,
// completion and paste are the same. The answers differ from row to row, so a mode that reached
// the wrong engine shows up in the pasted text.
TEST_F(DictationScenario, EveryEngineThroughTheOneRoad)
{
    struct Case {
        const char* name;
        Model model;
        bool live;
        QString pasted;
    };
    const Model upload = managers->addUploadModel("custom-upload", "Upload", QString("sk-test"));
    const Case cases[] = {
        {"local whisper", Model::tiny(), false, "hello world"},
        {"upload", upload, false, "from upload"},
        {"Deepgram batch", Model::deepgramNova2(), false, "from deepgram"},
        {"Deepgram live", Model::deepgramNova2(), true, "Live words."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        managers->edit([&](Mode& m) {
            m.voiceModelID = c.model.id;
            m.realtimeOutput = c.live;
        });
        insertion.pasted.clear();
        // The counter is not reset between rows, so the live row waits for one connection more
        // than before.
        const int connects = micSocket.connects;
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Recording));
        if (c.live) {
            ASSERT_TRUE(waitFor([&] { return micSocket.connects == connects + 1; }));
            // Set while the connection is open and before the stop, since these words are sent
            // when the stream is closed.
            micSocket.finalsOnClose = {"Live words."};
        }
        delegate->toggleRecording();
        ASSERT_TRUE(settle(S::Complete));
        testsupport::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(insertion.pasted, QStringList{c.pasted});
    }
    EXPECT_EQ(cloud.lastModel, "nova-2"); // Deepgram's name for the model
    // One batch request and one upload over the four rows: the live row must not send its
    // recording a second time as a batch, and the local one must not use the network.
    EXPECT_EQ(cloud.batches, 1);
    EXPECT_EQ(cloud.uploads, 1);
}
