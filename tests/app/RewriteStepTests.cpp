// The rewrite of a transcript by a cloud or local language model.
#include "DictationScenario.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::waitFor;

// The cloud service that fails here is the voice model, so the run breaks off before there is a
// transcript to rewrite. The alert, the return to Ready and the saved recording are each awaited,
// because they arrive at different moments.
TEST_F(DictationScenario, CloudFailureEndsReadyWithAlertAndNothingPasted)
{
    managers->useVoiceModel(managers->addUploadModel("custom-upload", "Upload", QString("sk-test")));
    cloud.failWith = "HTTP 401: invalid key";
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    // One upload in all: a refused request is not sent a second time.
    EXPECT_EQ(cloud.uploads, 1);
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // the recording stays in the history
    EXPECT_EQ(states.back(), S::Ready);
    // states keeps every state in the order it was reached, so the passing ones can still be
    // looked up: Processing was entered, Complete was not.
    EXPECT_NE(std::find(states.begin(), states.end(), S::Processing), states.end());
    EXPECT_EQ(std::find(states.begin(), states.end(), S::Complete), states.end());
}

// A mode can name a model that does not exist. The dictation still runs and is saved, but neither
// kind of language model is asked and no text is pasted.
TEST_F(DictationScenario, UnknownLanguageModelEndsReadyWithAlert)
{
    managers->edit([&](Mode& m) {
        m.languageModelEnabled = true;
        m.languageModelID = "no-such-model";
    });
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    ASSERT_TRUE(settle(S::Ready));
    // Gives a second alert time to turn up, since the next check wants exactly one in the list.
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"Could not load Language model"}); // told once, at the start
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
    // The sum covers both routes, so a fallback from one to the other would show here as well.
    EXPECT_EQ(languageModels.cloudCalls + languageModels.localCalls, 0);
}

TEST_F(DictationScenario, CloudLanguageModelAnswerIsPastedAndStored)
{
    Model lm = Model::gpt4oMini();
    managers->useLanguageModel(lm, "Fix it");
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    testsupport::spin(std::chrono::milliseconds(30));
    // The list holds the model's answer alone, so the raw transcript was not pasted before it or
    // beside it.
    EXPECT_EQ(insertion.pasted, QStringList{"rewritten"});
    // Printing is passed on the way to Complete and is over by now, so it is looked for in the
    // history and not in the current state.
    EXPECT_NE(std::find(states.begin(), states.end(), S::Printing), states.end());
    const auto& meta = delegate->whisperState()->activeRecordingMetadata();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->llmResult, QString("rewritten"));
    EXPECT_EQ(meta->prompt, "Fix it"); // the transcript goes as the user message
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

TEST_F(DictationScenario, TheCapturedClipboardReachesThePromptOfItsOwnDictationOnly)
{
    // The prompt carries the placeholder and the mode switches the clipboard on, so the copied
    // text can appear in the stored prompt.
    managers->useLanguageModel(Model::gpt4oMini(), "Fix it{{ CONTEXT }}");
    managers->edit([](Mode& m) { m.contextFromClipboard = true; });
    insertion.recent = "copied before";
    ASSERT_TRUE(recordThenStop());
    // saved counts up over the whole test: 1 ends the dictation, 2 further down ends the opened
    // file. Without this wait the two runs could overlap.
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    ASSERT_TRUE(delegate->whisperState()->activeRecordingMetadata());
    EXPECT_TRUE(delegate->whisperState()->activeRecordingMetadata()->prompt.contains("copied before"));

    // A file later on is rewritten without the clipboard of that recording.
    insertion.recent.clear();
    // The clipboard source was emptied first, so "copied before" could reach this prompt only as a
    // leftover of the first dictation.
    delegate->handleOpenURLs({testsupport::testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(waitFor([&] { return saved == 2; }));
    ASSERT_TRUE(delegate->whisperState()->activeRecordingMetadata());
    EXPECT_FALSE(delegate->whisperState()->activeRecordingMetadata()->prompt.contains("copied before"));
    EXPECT_TRUE(delegate->applicationState().activeClipboardContent().isEmpty());
}

TEST_F(DictationScenario, LanguageModelErrorIsNeverPasted)
{
    Model lm = Model::gpt4oMini();
    managers->useLanguageModel(lm);
    languageModels.failWith = "HTTP 500";
    ASSERT_TRUE(recordThenStop());
    // The alert comes first and the state is checked after it; the short spin then leaves room for
    // a repeated alert or a late paste to show.
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"The language model did not answer"});
    EXPECT_EQ(alertMessages, QStringList{"HTTP 500"}); // the title is not repeated in the text
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}

// Runs the scenario with a local language model chosen before each test body. The base SetUp has
// to come first, because the model is chosen through the managers of the scenario it prepares.
class LocalLanguageModelScenario : public DictationScenario {
protected:
    void SetUp() override
    {
        DictationScenario::SetUp();
        Model lm = Model::phi2();
        managers->useLanguageModel(lm);
    }
};

TEST_F(LocalLanguageModelScenario, AnswerIsPasted)
{
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(settle(S::Complete));
    EXPECT_EQ(insertion.pasted, QStringList{"rewritten"});
    // The cloud route pastes the same "rewritten", so the text alone does not tell which model
    // answered; this count does.
    EXPECT_EQ(languageModels.localCalls, 1);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(LocalLanguageModelScenario, FailedLoadEndsReadyWithOneAlertAndTheRecordingKept)
{
    languageModels.loadFailWith = "Could not load the model file";
    // Toggled by hand instead of through recordThenStop, so that the Recording state can be
    // checked between start and stop.
    delegate->toggleRecording();
    ASSERT_TRUE(settle(S::Recording)); // the recording starts anyway
    delegate->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return saved == 1; }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"Could not load Language model"});
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(QFile::exists(metaPath()));
    // The transcript itself is kept in the metadata although nothing was pasted, so the words are
    // not lost with the failed load.
    EXPECT_EQ(delegate->whisperState()->activeRecordingMetadata()->rawResult, QString("hello world"));
}

// Here the load succeeds and the request fails, so the alert is the one for a missing answer and
// not the one for a model that could not be loaded.
TEST_F(LocalLanguageModelScenario, FailedCompletionEndsReadyWithOneAlert)
{
    languageModels.localFailWith = "Llama context not initialized";
    ASSERT_TRUE(recordThenStop());
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_TRUE(settle(S::Ready));
    testsupport::spin(std::chrono::milliseconds(30));
    EXPECT_EQ(alerts, QStringList{"The language model did not answer"});
    EXPECT_TRUE(insertion.pasted.isEmpty());
    EXPECT_TRUE(waitFor([&] { return saved == 1; })); // meta.json comes after the end
}
