// The mode of a dictation started by the shortcut: the front program's answer within its
// budget picks it before anything that depends on it is fixed (the plan, the context
// taken, system audio, ducking, the live transcription), whenever the answer comes in the
// recording's start; a later answer leaves the active mode in charge of all of it. No part
// of one dictation sees two modes, and the user's own switch while recording keeps its way.
#include "DictationScenario.h"

using namespace sayloft::app;
using testsupport::waitFor;
using namespace std::chrono_literals;

namespace {

const QString kSelection = QStringLiteral("the selected words");
const QString kCopied = QStringLiteral("copied just before");

// The active mode asks for nothing; the one the front program (the "Mail Client") picks
// asks for all: system audio, ducking, the selection, the clipboard, live text.
class ModeChoice : public DictationScenario {
protected:
    void SetUp() override
    {
        DictationScenario::SetUp();
        managers->edit([](Mode& m) {
            m.name = "Notes";
            m.languageModelEnabled = true;
            m.languageModelID = Model::gpt4oMini().id;
            m.prompt = "Notes prompt.{{ SELECTION_CONTEXT }}";
        });
        Mode mail;
        mail.key = "mail";
        mail.name = "Mail";
        mail.voiceModelID = Model::deepgramNova2().id;
        mail.realtimeOutput = true;
        mail.useSystemAudio = true;
        mail.adjustOutputVolume = true;
        mail.contextFromSelection = true;
        mail.contextFromClipboard = true;
        mail.languageModelEnabled = true;
        mail.languageModelID = Model::gpt4oMini().id;
        mail.prompt = "Mail prompt.{{ SELECTION_CONTEXT }}";
        mail.activationApps = {"Mail Client"};
        mail.version = 2; // a mode file of this version keeps its own ducking
        managers->add(mail);
        Mode other;
        other.key = "other";
        other.name = "Other";
        other.voiceModelID = Model::tiny().id;
        managers->add(other);
        context.front = FrontApplication{.name = "Mail Client"};
        context.selection = kSelection;
        insertion.recent = kCopied;
        // Every plan of the dictation the window could show, in order.
        QObject::connect(dictation(), &WhisperState::planChanged, &observer, [this] {
            if (dictation()->hasPlan())
                shownModes << dictation()->plan().mode.key;
        });
    }

    WhisperState* dictation() const { return delegate->whisperState(); }
    // Stops the recording once its mode is known; true once the dictation completed.
    bool stopOnceFixed()
    {
        if (!waitFor([&] { return dictation()->hasPlan() && state() == S::Recording; }, 5s))
            return false;
        delegate->toggleRecording();
        return waitFor([&] { return state() == S::Complete && dictation()->activeRecordingMetadata(); }, 10s);
    }

    QStringList shownModes;
};

} // namespace

// Answers before the microphone has started, at once, after 50 and 250 ms, past the budget
// and never: what the recording does follows one mode, the picked one when the answer came
// within the budget.
TEST_F(ModeChoice, TheAnswerWithinTheBudgetDecidesEverythingOfTheDictation)
{
    struct Case {
        const char* name;
        int microphoneMs; // how late the microphone answers the start
        int answerMs; // -1: never
        bool picked;
    };
    const Case cases[] = {
        {"answer before the microphone started", 100, 0, true},
        {"answer at once", 0, 0, true},
        {"answer after 50 ms", 0, 50, true},
        {"answer after 250 ms", 0, 250, true},
        {"answer past the budget", 0, AppDelegate::modeChoiceBudgetMs + 300, false},
        {"no answer", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        managers->modes.setActiveMode("default", false);
        shownModes.clear();
        recorder.startDelayMs = c.microphoneMs;
        context.frontReadDelayMs = c.answerMs;
        micSocket.finalsOnClose = {"live words"};
        const int connects = micSocket.connects;
        delegate->toggleRecording();
        ASSERT_TRUE(stopOnceFixed());
        const QString expected = c.picked ? "mail" : "default";
        EXPECT_EQ(managers->modes.activeModeKey(), expected);
        EXPECT_FALSE(shownModes.isEmpty());
        EXPECT_EQ(shownModes.count(expected), shownModes.size()) << shownModes.join(", ").toStdString();
        ASSERT_EQ(recorder.applied.size(), 1u) << "the recorder was told the mode more than once";
        EXPECT_EQ(recorder.applied[0].systemAudio, c.picked);
        EXPECT_EQ(recorder.applied[0].duckOutput, c.picked);
        EXPECT_EQ(micSocket.connects - connects, c.picked ? 1 : 0) << "the live transcription";
        EXPECT_EQ(dictation()->capturedSelection(), c.picked ? kSelection : QString());
        EXPECT_EQ(dictation()->capturedClipboard(), c.picked ? kCopied : QString());
        const RecordingMetadata& meta = *dictation()->activeRecordingMetadata();
        EXPECT_EQ(meta.modeName, c.picked ? QString("Mail") : QString("Notes"));
        EXPECT_EQ(meta.systemAudioEnabled, c.picked);
        EXPECT_EQ(meta.realtimeEnabled, c.picked);
        EXPECT_EQ(meta.rawResult, c.picked ? QString(" live words") : QString("hello world")) << "the recogniser";
        EXPECT_TRUE(meta.prompt.startsWith(c.picked ? "Mail prompt." : "Notes prompt.")) << meta.prompt.toStdString();
        EXPECT_EQ(meta.prompt.contains(kSelection), c.picked) << meta.prompt.toStdString();
        // A late answer changes nothing afterwards either.
        testsupport::spin(std::chrono::milliseconds(std::max(0, c.answerMs) + 50));
        EXPECT_EQ(managers->modes.activeModeKey(), expected);
    }
}

// The user's switch while recording: the window and the stop follow it, as before; the
// context, the system audio, ducking and the live transcription stay as the recording's
// mode fixed them.
TEST_F(ModeChoice, TheUsersSwitchWhileRecordingGoesToThePlanOnly)
{
    context.frontReadDelayMs = 0;
    UserDefaults::current().setValue(SettingsKey::selectedDeviceID, QStringLiteral("usb-mic"));
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return dictation()->hasPlan() && state() == S::Recording; }, 5s));
    ASSERT_EQ(dictation()->plan().mode.key, "mail");
    // Another device chosen meanwhile is not the one that recorded.
    UserDefaults::current().setValue(SettingsKey::selectedDeviceID, QStringLiteral("other-mic"));
    managers->modes.setActiveMode("other", true);
    EXPECT_EQ(dictation()->plan().mode.key, "other");
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return state() == S::Complete && dictation()->activeRecordingMetadata(); }, 10s));
    EXPECT_EQ(shownModes, (QStringList{"mail", "other", "other"}));
    ASSERT_EQ(recorder.applied.size(), 1u);
    EXPECT_TRUE(recorder.applied[0].systemAudio);
    EXPECT_EQ(micSocket.connects, 1);
    EXPECT_EQ(dictation()->capturedSelection(), kSelection);
    EXPECT_EQ(dictation()->activeRecordingMetadata()->modeName, "Other");
    EXPECT_EQ(dictation()->activeRecordingMetadata()->recordingDevice, "usb-mic");
}

// A switch by the user while the front program has not answered yet is the user's: the
// answer that comes within the budget picks nothing then.
TEST_F(ModeChoice, TheUsersSwitchBeforeTheAnswerStays)
{
    context.frontReadDelayMs = 100;
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return state() == S::Recording; }, 5s));
    ASSERT_FALSE(dictation()->hasPlan());
    managers->modes.setActiveMode("other", true);
    ASSERT_TRUE(stopOnceFixed());
    EXPECT_EQ(managers->modes.activeModeKey(), "other");
    EXPECT_EQ(shownModes, (QStringList{"other", "other"}));
    ASSERT_EQ(recorder.applied.size(), 1u);
    EXPECT_FALSE(recorder.applied[0].systemAudio);
}

// A stop before the answer takes the active mode; the answer that comes afterwards picks
// nothing, for this dictation or the next.
TEST_F(ModeChoice, AStopBeforeTheAnswerTakesTheActiveMode)
{
    context.frontReadDelayMs = 150;
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return state() == S::Recording; }, 5s));
    ASSERT_FALSE(dictation()->hasPlan());
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return state() == S::Complete && dictation()->activeRecordingMetadata(); }, 10s));
    EXPECT_EQ(dictation()->activeRecordingMetadata()->modeName, "Notes");
    ASSERT_EQ(recorder.applied.size(), 1u);
    EXPECT_FALSE(recorder.applied[0].systemAudio);
    testsupport::spin(300ms);
    EXPECT_EQ(managers->modes.activeModeKey(), "default");
}

// No mode is picked by a program: the mode is known at the key press, and the front
// program is not asked.
TEST_F(ModeChoice, WithoutActivationRulesTheModeIsKnownAtTheStart)
{
    for (const QString& key : {QStringLiteral("mail"), QStringLiteral("other")}) {
        Mode m = *managers->modes.readMode(key);
        m.activationApps.clear();
        managers->modes.saveMode(m);
    }
    context.frontReadDelayMs = -1;
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return state() == S::Recording; }, 5s));
    EXPECT_TRUE(dictation()->hasPlan());
    EXPECT_EQ(recorder.applied.size(), 1u);
}

// The microphone does not wait for the voice model: a recording starts while its model
// loads, and one whose model cannot be loaded is dropped with the alert.
TEST_F(ModeChoice, TheMicrophoneDoesNotWaitForTheVoiceModel)
{
    managers->modes.setActiveMode("other", false);
    context.front = FrontApplication{.name = "Terminal"};
    for (const bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "the model loads" : "the model cannot be loaded");
        alerts.clear();
        recognizer.loadOk = loads;
        UserDefaults::current().setValue(SettingsKey::voiceModelActiveDelay, 0.0);
        dictation()->voiceModels().scheduleUnload(); // nothing stays loaded from before
        ASSERT_TRUE(waitFor([&] { return !dictation()->voiceModels().loadedModel(); }));
        const int loadsBefore = recognizer.loads;
        const int starts = recorder.starts;
        delegate->toggleRecording();
        EXPECT_EQ(recorder.starts, starts + 1) << "the microphone waited for the model";
        EXPECT_EQ(recognizer.loads, loadsBefore + 1);
        if (loads) {
            ASSERT_TRUE(stopOnceFixed());
            EXPECT_EQ(dictation()->activeRecordingMetadata()->rawResult, "hello world");
            EXPECT_TRUE(alerts.isEmpty());
        } else {
            ASSERT_TRUE(waitFor([&] { return alerts.contains("Could not load selected model"); }));
            ASSERT_TRUE(waitFor([&] { return state() == S::Ready; }));
            EXPECT_FALSE(recorder.capturing);
            EXPECT_EQ(alerts.size(), 1);
        }
    }
}
