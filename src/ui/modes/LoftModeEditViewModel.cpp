/*
 * Reads and writes the Loft Mode's language and models directly in the stored settings, keeping no
 * copy of them. Observers on the three keys rebuild the language list and notify the view, and
 * each change method then asks the mode manager to reload. Opening the page starts a scan, and the
 * two validate methods put their work off until it ends, so that a model not found yet is not
 * replaced.
 */
#include "ui/modes/LoftModeEditViewModel.h"

#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"

using namespace modeseditor;

LoftModeEditViewModel::LoftModeEditViewModel(QObject* parent)
    : QObject(parent)
    , languages_(new ChoiceListModel(this))
    , voiceModels_(new ChoiceListModel(this))
    , languageModels_(new ChoiceListModel(this))
{
    // One handler serves the three keys. The languages depend on the voice model alone, but
    // setChoices ignores an equal list, so rebuilding them after another change causes no reset.
    for (const char* key :
         {SettingsKey::loftModeLanguage, SettingsKey::loftModeVoiceModelID, SettingsKey::loftModeLanguageModelID})
        UserDefaults::current().observe(QString::fromLatin1(key), this, [this](const QVariant&) {
            languages_->setChoices(languageChoices(voiceModelID()));
            emit settingsChanged();
        });
    languages_->setChoices(languageChoices(voiceModelID()));
}

void LoftModeEditViewModel::setModeManager(ModeManager* manager)
{
    if (modeManager_ == manager)
        return;
    modeManager_ = manager;
    emit managersChanged();
}

void LoftModeEditViewModel::setModelManager(ModelManager* manager)
{
    if (modelManager_ == manager)
        return;
    // Without this the old manager would go on triggering refreshLists after being replaced.
    if (modelManager_)
        modelManager_->disconnect(this);
    modelManager_ = manager;
    if (modelManager_) {
        connect(modelManager_, &ModelManager::downloadStateChanged, this, &LoftModeEditViewModel::refreshLists);
        connect(modelManager_, &ModelManager::customModelsChanged, this, &LoftModeEditViewModel::refreshLists);
    }
    refreshLists();
    emit managersChanged();
}

QString LoftModeEditViewModel::language() const
{
    return UserDefaults::current().stringValue(SettingsKey::loftModeLanguage);
}

QString LoftModeEditViewModel::voiceModelID() const
{
    return UserDefaults::current().stringValue(SettingsKey::loftModeVoiceModelID);
}

QString LoftModeEditViewModel::languageModelID() const
{
    return UserDefaults::current().stringValue(SettingsKey::loftModeLanguageModelID);
}

void LoftModeEditViewModel::refreshLists()
{
    voiceModels_->setChoices(voiceModelChoices(modelManager_));
    languageModels_->setChoices(languageModelChoices(modelManager_));
}

void LoftModeEditViewModel::reload()
{
    if (modeManager_)
        modeManager_->reloadModes();
}

void LoftModeEditViewModel::open()
{
    scanFinished_ = false; // checks asked for before this point still wait for the scan
    emit scanFinishedChanged();
    // Marks this scan as the newest. If the page is opened twice, the scans carry 1 and 2; when
    // the first one finishes late, 1 differs from 2 and its result is dropped.
    const int generation = ++scanGeneration_;
    const DownloadScan scan = scan_ ? scan_ : scanOf(modelManager_);
    scan(this, [this, generation] {
        if (generation != scanGeneration_)
            return;
        scanFinished_ = true;
        refreshLists();
        emit scanFinishedChanged();
        // exchange clears the flag before the check runs, so one request leads to one check.
        if (std::exchange(validateVoicePending_, false))
            validateVoiceModel();
        if (std::exchange(validateLanguagePending_, false))
            validateLanguageModel();
    });
}

void LoftModeEditViewModel::languageChanged(const QString& code)
{
    // The chosen code is written first and overwritten if the voice model is English only: "de"
    // with such a model ends as "en". Without a known model the code stays as chosen.
    UserDefaults::current().setValue(SettingsKey::loftModeLanguage, code);
    if (code != english) {
        // The Loft Mode's own voice model decides, whichever mode is active.
        const auto model = modelManager_ ? modelManager_->voiceModel(voiceModelID()) : std::nullopt;
        if (model && model->isEnglishOnly())
            UserDefaults::current().setValue(SettingsKey::loftModeLanguage, english);
    }
    reload();
}

void LoftModeEditViewModel::voiceModelChanged(const QString& id)
{
    UserDefaults::current().setValue(SettingsKey::loftModeVoiceModelID, id);
    reload();
}

void LoftModeEditViewModel::languageModelChanged(const QString& id)
{
    UserDefaults::current().setValue(SettingsKey::loftModeLanguageModelID, id);
    reload();
}

void LoftModeEditViewModel::validateVoiceModel()
{
    if (!scanFinished_) {
        validateVoicePending_ = true;
        return;
    }
    const QList<Choice> offered = voiceModelChoices(modelManager_);
    voiceModels_->setChoices(offered);
    // With nothing offered the stored id is kept, as there is no replacement; otherwise an id that
    // is not offered gives way to the first one that is.
    if (!offered.isEmpty() && !voiceModels_->containsID(voiceModelID()))
        voiceModelChanged(offered.first().id);
}

void LoftModeEditViewModel::validateLanguageModel()
{
    if (!scanFinished_) {
        validateLanguagePending_ = true;
        return;
    }
    const QList<Choice> offered = languageModelChoices(modelManager_);
    languageModels_->setChoices(offered);
    if (!offered.isEmpty() && !languageModels_->containsID(languageModelID()))
        languageModelChanged(offered.first().id);
}
