/*
 * Checks how a dictation's plan follows from a mode, the models handed in and the user defaults,
 * without a controller or a recording. One test runs a table of models and flags through
 * recognizerFor; the other writes settings, lets capturePlan read them, then changes a setting and
 * the mode to tell what a plan keeps from what a new capture picks up.
 */
#include "dictation/DictationPlan.h"

#include "settings/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Starts from the local tiny model to have the remaining fields filled, then sets both provider
// and format to OpenAI. upload("whisper-1") gets the id "custom-whisper-1" but keeps "whisper-1"
// as its modelID.
Model upload(const QString& modelID)
{
    Model m = Model::tiny();
    m.id = "custom-" + modelID;
    m.modelID = modelID;
    m.provider = ModelProvider::openai();
    m.format = ModelProvider::openai();
    return m;
}

} // namespace

TEST(DictationPlan, OneRecognizerPerVoiceModelFormat)
{
    using K = RecognizerKind;
    struct Case {
        const char* name;
        std::optional<Model> model;
        bool live, file;
        K expected;
    };
    // The live flag matters only to the Deepgram rows: Nova 2 goes from batch to live with it, and
    // back to batch once the file flag is set too.
    const Case cases[] = {
        {"local model", Model::tiny(), false, false, K::localWhisper},
        {"local model, live mode", Model::tiny(), true, false, K::localWhisper},
        {"no known model", std::nullopt, true, false, K::localWhisper},
        {"Nova 2", Model::deepgramNova2(), false, false, K::deepgramBatch},
        {"Nova 2, live mode", Model::deepgramNova2(), true, false, K::deepgramLive},
        {"Nova 2, live mode, a file", Model::deepgramNova2(), true, true, K::deepgramBatch},
        {"Deepgram whisper, live mode", Model::deepgramWhisperLarge(), true, false, K::deepgramLive},
        {"Deepgram whisper", Model::deepgramWhisperLarge(), false, false, K::deepgramBatch},
        {"whisper-1 upload", upload("whisper-1"), false, false, K::openAIUpload},
        {"whisper-large-v3 upload, live mode", upload("whisper-large-v3"), true, false, K::openAIUpload},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not end the loop, so the trace tells which row it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognizerFor(c.model, c.live, c.file), c.expected);
    }
    // At the stop of a recording whose live socket never opened, no live text was taken.
    EXPECT_EQ(recognizerFor(Model::deepgramNova2(), true, false, false), K::deepgramBatch);
}

TEST(DictationPlan, CapturedOnceFromTheModeAndTheSettings)
{
    testsupport::resetUserDefaults();
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, true);
    UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, 0.5);
    UserDefaults::current().setValue(SettingsKey::selectedDeviceID, QStringLiteral("usb-mic"));
    Mode mode;
    mode.voiceModelID = Model::deepgramWhisperLarge().id;
    mode.diarize = true;
    mode.languageModelEnabled = false;
    // A language model is passed although the mode has rewriting off, so an empty
    // plan.languageModel shows that the mode's flag decides.
    const DictationPlan plan = capturePlan(mode, Model::deepgramWhisperLarge(), Model::gpt4oMini(), false);
    EXPECT_EQ(plan.recognizer, RecognizerKind::deepgramBatch);
    EXPECT_EQ(plan.deepgramModelName(), "whisper-large");
    EXPECT_FALSE(plan.languageModel) << "the mode does not rewrite";
    EXPECT_FALSE(plan.runsDiarization()) << "Deepgram separates the speakers itself";
    EXPECT_TRUE(plan.paste.restoreClipboard);
    EXPECT_DOUBLE_EQ(plan.paste.restoreClipboardDelaySeconds, 0.5);
    EXPECT_EQ(plan.inputDevice, "usb-mic");
    EXPECT_EQ(plan.voiceModelName, Model::deepgramWhisperLarge().displayName());
    EXPECT_EQ(capturePlan(mode, std::nullopt, std::nullopt, false).voiceModelName, "") << "no known voice model";

    // A later change of the settings leaves a captured plan as it was.
    UserDefaults::current().setValue(SettingsKey::restoreClipboardEnabled, false);
    EXPECT_TRUE(plan.paste.restoreClipboard);

    mode.languageModelEnabled = true;
    // The mode still names the Deepgram model and still asks for diarization; only the model
    // argument is now local, and that alone turns runsDiarization() true.
    const DictationPlan local = capturePlan(mode, Model::tiny(), Model::gpt4oMini(), false);
    EXPECT_TRUE(local.runsDiarization());
    // Must stop the test when empty, since the next line dereferences the optional.
    ASSERT_TRUE(local.languageModel);
    EXPECT_EQ(local.languageModel->id, Model::gpt4oMini().id);
}
