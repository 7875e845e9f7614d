/*
 * Fixes the choices for one dictation before it runs. capturePlan combines the mode, the models
 * and the current user settings into one value and asks recognizerFor which engine to use, so
 * later settings changes do not alter a plan already made.
 */
#include "dictation/DictationPlan.h"

#include "settings/UserDefaults.h"

namespace {

bool isUploadModel(const Model& model)
{
    return model.modelID
        && (*model.modelID == ModelID::whisper1().id || *model.modelID == ModelID::whisperLargeV3().id);
}

} // namespace

// Without a resolved voice model the mode's own id is used. An id such as "qz-deepgram-abc"
// becomes "abc"; one without that text is unchanged.
QString DictationPlan::deepgramModelName() const
{
    QString name = voiceModel ? voiceModel->id : mode.voiceModelID;
    name.remove(QStringLiteral("qz-deepgram-"));
    return name;
}

// The order matters: live streaming needs all four conditions, and a Deepgram model that misses
// one, for instance because the audio comes from a file, falls through to batch. No model, or one
// matching no rule, means local Whisper.
RecognizerKind recognizerFor(const std::optional<Model>& voiceModel, bool realtimeOutput, bool fromFile,
                             bool liveSocketOpened)
{
    if (!voiceModel)
        return RecognizerKind::localWhisper;
    if (voiceModel->streamsLive() && realtimeOutput && !fromFile && liveSocketOpened)
        return RecognizerKind::deepgramLive;
    if (voiceModel->format.id == ModelProvider::deepgram().id)
        return RecognizerKind::deepgramBatch;
    if (isUploadModel(*voiceModel))
        return RecognizerKind::openAIUpload;
    return RecognizerKind::localWhisper;
}

DictationPlan capturePlan(const Mode& mode, const std::optional<Model>& voiceModel,
                          const std::optional<Model>& languageModel, bool fromFile, bool liveSocketOpened)
{
    UserDefaults& defaults = UserDefaults::current();
    DictationPlan plan;
    plan.mode = mode;
    plan.voiceModel = voiceModel;
    plan.voiceModelName = voiceModel ? voiceModel->displayName() : QString();
    plan.inputDevice = defaults.stringValue(SettingsKey::selectedDeviceID);
    // A mode with its language model switched off drops the model passed in.
    plan.languageModel = mode.languageModelEnabled ? languageModel : std::nullopt;
    plan.fromFile = fromFile;
    plan.recognizer = recognizerFor(voiceModel, mode.realtimeOutput, fromFile, liveSocketOpened);
    plan.silenceRemoval = defaults.boolValue(SettingsKey::enableSilenceRemoval);
    plan.paste.autoPaste = defaults.boolValue(SettingsKey::autoPasteEnabled);
    plan.paste.simulateKeypresses = defaults.boolValue(SettingsKey::simulateKeypressesEnabled);
    plan.paste.restoreClipboard = defaults.boolValue(SettingsKey::restoreClipboardEnabled);
    plan.paste.restoreClipboardDelaySeconds = defaults.doubleValue(SettingsKey::restoreClipboardTimeDelay);
    return plan;
}
