/*
 * Edits a working copy of one mode, which open fills. A control's method changes the copy, emits
 * modeChanged so that bindings read it again, and saves the copy through the mode manager, except
 * where a rule holds the write back. Voice model and language constrain each other, so their two
 * rule methods call one another until the pair settles or a depth limit is reached. The language
 * model check waits for the scan that open starts, and a generation number keeps an older scan
 * from ending that wait.
 */
#include "ui/modes/ModeEditViewModel.h"

#include "core/Logging.h"
#include "models/ModelManager.h"
#include "modes/DesktopApplications.h"
#include "modes/ModeManager.h"

#include <QTimer>

using namespace modeseditor;

ModeEditViewModel::ModeEditViewModel(QObject* parent)
    : QObject(parent)
    , voiceModels_(new ChoiceListModel(this))
    , languageModels_(new ChoiceListModel(this))
    , languages_(new ChoiceListModel(this))
    , applications_(new ChoiceListModel(this))
    , examples_(new PromptExampleListModel(this))
{
    // Filled from the default mode, so the list does not wait for the first open.
    languages_->setChoices(languageChoices(mode_.voiceModelID));
}

void ModeEditViewModel::setModeManager(ModeManager* manager)
{
    if (modeManager_ == manager)
        return;
    // The connection hangs on the manager's mode list, not on the manager, so it is the list that
    // has to be disconnected.
    if (modeManager_)
        modeManager_->modeList()->disconnect(this);
    modeManager_ = manager;
    if (modeManager_)
        connect(modeManager_->modeList(), &ModeListModel::countChanged, this, &ModeEditViewModel::updateCanDelete);
    emit managersChanged();
}

void ModeEditViewModel::setModelManager(ModelManager* manager)
{
    if (modelManager_ == manager)
        return;
    if (modelManager_)
        modelManager_->disconnect(this);
    modelManager_ = manager;
    if (modelManager_) {
        // A refreshed list is shown; it changes no stored choice by itself.
        connect(modelManager_, &ModelManager::downloadStateChanged, this, &ModeEditViewModel::refreshLists);
        connect(modelManager_, &ModelManager::customModelsChanged, this, &ModeEditViewModel::refreshLists);
    }
    refreshLists();
    emit managersChanged();
}

void ModeEditViewModel::setShowDownloadModelsAlert(bool show)
{
    // Stopping on an equal value keeps a view that writes the property back from its own change
    // handler from looping.
    if (show == showDownloadModelsAlert_)
        return;
    showDownloadModelsAlert_ = show;
    emit alertsChanged();
}

void ModeEditViewModel::setShowDeleteAlert(bool show)
{
    if (show == showDeleteAlert_)
        return;
    showDeleteAlert_ = show;
    emit alertsChanged();
}

void ModeEditViewModel::setShowPromptEditView(bool show)
{
    if (show == showPromptEditView_)
        return;
    showPromptEditView_ = show;
    emit showPromptEditViewChanged();
}

void ModeEditViewModel::setApplicationFolders(const QStringList& folders)
{
    if (folders == applicationFolders_)
        return;
    applicationFolders_ = folders;
    emit applicationFoldersChanged();
}

void ModeEditViewModel::setSavedIndicatorDelay(int ms)
{
    if (ms == savedIndicatorDelay_)
        return;
    savedIndicatorDelay_ = ms;
    emit savedIndicatorDelayChanged();
}

// --- opening

bool ModeEditViewModel::open(const QString& key)
{
    if (!modeManager_)
        return false;
    // The first mode with exactly this key is opened. Without a match the mode being edited stays
    // as it is.
    for (const Mode& m : modeManager_->modes()) {
        if (m.key == key) {
            open(m);
            return true;
        }
    }
    qCWarning(lcModes).noquote() << QStringLiteral("The mode editor was asked for a mode that is not listed: ") + key;
    return false;
}

void ModeEditViewModel::open(const Mode& mode)
{
    setMode(mode);
    // Needs mode_ to be set already. The examples are edited in a list model of their own, and
    // syncExamples carries them back into mode_.
    examples_->reset(mode_.promptExamples);
    // Whatever the previous mode left open or displayed is put away, so its alert or error does
    // not appear over this one.
    setShowPromptEditView(false);
    setShowDeleteAlert(false);
    setShowDownloadModelsAlert(false);
    setSavedIndicator(false);
    setSaveError(QString());
    setActivationMessage(QString());
    updateCanDelete();

    scanFinished_ = false; // a check asked for before this point still waits for the scan
    emit scanFinishedChanged();
    // Tags this scan. Opening one mode and then another gives 1 and 2; when the first scan
    // finishes late, 1 no longer equals scanGeneration_ and its callback does nothing.
    const int generation = ++scanGeneration_;
    const DownloadScan scan = scan_ ? scan_ : scanOf(modelManager_);
    scan(this, [this, generation] {
        if (generation != scanGeneration_)
            return; // a later open started its own scan
        scanFinished_ = true;
        refreshLists();
        emit scanFinishedChanged();
        if (validatePending_) {
            // scanFinished_ is already true here, so the check below runs at once instead of
            // queuing itself again.
            validatePending_ = false;
            validateLanguageModel();
        }
    });
}

void ModeEditViewModel::setMode(const Mode& mode)
{
    mode_ = mode;
    // The offered languages depend on the voice model, so they are rebuilt before modeChanged
    // makes the view look up its language.
    languages_->setChoices(languageChoices(mode_.voiceModelID));
    emit modeChanged();
}

void ModeEditViewModel::refreshLists()
{
    voiceModels_->setChoices(voiceModelChoices(modelManager_));
    languageModels_->setChoices(languageModelChoices(modelManager_));
}

void ModeEditViewModel::updateCanDelete()
{
    // The last mode must stay: with 1 mode this is false, with 2 it is true.
    const bool can = modeManager_ && modeManager_->modes().size() >= 2;
    if (can == canDelete_)
        return;
    canDelete_ = can;
    emit canDeleteChanged();
}

// --- saving

void ModeEditViewModel::setSavedIndicator(bool show)
{
    if (show == showSavedIndicator_)
        return;
    showSavedIndicator_ = show;
    emit showSavedIndicatorChanged();
}

void ModeEditViewModel::setSaveError(const QString& error)
{
    if (error == saveError_)
        return;
    saveError_ = error;
    emit saveErrorChanged();
}

bool ModeEditViewModel::saveMode()
{
    if (!modeManager_)
        return false;
    // Writes the whole working copy, so earlier changes that were not saved by themselves go with
    // it.
    const ModeSaveResult result = modeManager_->saveMode(mode_);
    if (!result.ok()) {
        // A failure also takes down the mark of an earlier save, so that "Saved" does not stand
        // beside an error. The working copy keeps the change.
        setSavedIndicator(false);
        setSaveError(result.error);
        return false;
    }
    setSaveError(QString());
    setSavedIndicator(true);
    // Every save has its own timer; the first one due hides the mark.
    QTimer::singleShot(savedIndicatorDelay_, this, [this] { setSavedIndicator(false); });
    emit saved();
    return true;
}

// --- the editor's rules

void ModeEditViewModel::nameChanged(const QString& name)
{
    mode_.name = name;
    emit modeChanged();
    // A shorter name does not trigger a write: while "Ab" is being typed, "A" only changes the
    // copy and "Ab" saves it.
    if (name.size() >= 2)
        saveMode();
}

void ModeEditViewModel::voiceModelChanged(const QString& id)
{
    mode_.voiceModelID = id;
    languages_->setChoices(languageChoices(mode_.voiceModelID));
    emit modeChanged();
    applyVoiceModelRules();
}

// Fits the language and live output to the voice model, saves, and hands over to the language
// rules if the language moved. Picking an English-only model while the language is "de" sets "en"
// and saves; applyLanguageRules("en") then turns translation off, keeps the model because it is
// English only already, and saves again.
void ModeEditViewModel::applyVoiceModelRules()
{
    const auto model = modelManager_ ? modelManager_->voiceModel(mode_.voiceModelID) : std::nullopt;
    if (!model) {
        qCCritical(lcModes).noquote() << "Voice model was not found. Something is really wrong!";
        return;
    }
    const QString languageBefore = mode_.language;
    if (model->isEnglishOnly())
        mode_.language = english;
    if (model->streamsLive() && !isInRealtimeLanguages(mode_.language))
        mode_.language = english;
    // A live-only code ("multi", "nl-BE") means nothing to any other recogniser.
    if (!model->streamsLive() && !isInAllLanguages(mode_.language))
        mode_.language = english;
    if (mode_.realtimeOutput && !model->streamsLive())
        mode_.realtimeOutput = false;
    emit modeChanged();
    saveMode();
    // The limit ends the exchange should the two sets of rules keep overruling each other. Raising
    // and lowering ruleDepth_ in pairs leaves it as it was once the nested call returns.
    if (mode_.language != languageBefore && ruleDepth_ < 4) {
        ++ruleDepth_;
        applyLanguageRules(mode_.language);
        --ruleDepth_;
    }
}

void ModeEditViewModel::languageChanged(const QString& code)
{
    applyLanguageRules(code);
}

// Fits the voice model to the language. Choosing "de" with an English-only model takes the
// multilingual variant, rebuilds the language list, saves, and then lets the voice model rules
// check the new model one level deeper.
void ModeEditViewModel::applyLanguageRules(const QString& code)
{
    mode_.language = code;
    emit modeChanged();
    const auto model = modelManager_ ? modelManager_->voiceModel(mode_.voiceModelID) : std::nullopt;
    if (!model) {
        // Without a known model the language is kept as chosen and saved, with no further rules.
        saveMode();
        return;
    }
    const QString modelBefore = mode_.voiceModelID;
    if (code == english) {
        mode_.translateToEnglish = false;
        // The two large models are excepted by id and stay selected for English; other
        // multilingual models are exchanged for the variant the manager names.
        if (!model->isEnglishOnly() && model->id != Model::large().id && model->id != Model::largeDistil().id)
            mode_.voiceModelID = modelManager_->englishVariant(*model).id;
    } else if (model->isEnglishOnly()) {
        mode_.voiceModelID = modelManager_->multilingualVariant(*model).id;
    }
    if (mode_.voiceModelID != modelBefore)
        languages_->setChoices(languageChoices(mode_.voiceModelID));
    emit modeChanged();
    saveMode();
    if (mode_.voiceModelID != modelBefore && ruleDepth_ < 4) {
        ++ruleDepth_;
        applyVoiceModelRules();
        --ruleDepth_;
    }
}

void ModeEditViewModel::realtimeChanged(bool on)
{
    // Live output needs a voice model that streams; switching it on with another one stores off.
    mode_.realtimeOutput = on && streamsLive(mode_.voiceModelID);
    emit modeChanged();
    saveMode();
}

void ModeEditViewModel::languageModelEnabledChanged(bool on)
{
    mode_.languageModelEnabled = on;
    emit modeChanged();
    // Switching on needs at least one language model to choose from. With none the alert is
    // raised, the switch falls back and nothing is written; the second modeChanged is what returns
    // the view to off.
    if (on && languageModelChoices(modelManager_).isEmpty()) {
        setShowDownloadModelsAlert(true);
        mode_.languageModelEnabled = false;
        emit modeChanged();
        return;
    }
    if (!on)
        validatePending_ = false; // the model row is gone
    saveMode();
}

void ModeEditViewModel::languageModelChanged(const QString& id)
{
    mode_.languageModelID = id;
    emit modeChanged();
    saveMode();
}

void ModeEditViewModel::validateLanguageModel()
{
    if (!scanFinished_) {
        // A model on disk that the scan has not reached yet must not be replaced.
        validatePending_ = true;
        return;
    }
    const QList<Choice> offered = languageModelChoices(modelManager_);
    languageModels_->setChoices(offered);
    // An id that is still offered is kept, and with nothing offered there is no replacement, so
    // neither case writes.
    if (offered.isEmpty() || languageModels_->containsID(mode_.languageModelID))
        return;
    mode_.languageModelID = offered.first().id;
    emit modeChanged();
    saveMode();
}

void ModeEditViewModel::toggleChanged(const QString& field, bool on)
{
    // A pointer to member lets one path set, announce and save whichever switch the name selects.
    // realtimeOutput and languageModelEnabled are absent because they have rules and methods of
    // their own.
    bool Mode::*member = nullptr;
    if (field == QLatin1String("translateToEnglish"))
        member = &Mode::translateToEnglish;
    else if (field == QLatin1String("adjustOutputVolume"))
        member = &Mode::adjustOutputVolume;
    else if (field == QLatin1String("useSystemAudio"))
        member = &Mode::useSystemAudio;
    else if (field == QLatin1String("diarize"))
        member = &Mode::diarize;
    else if (field == QLatin1String("literalPunctuation"))
        member = &Mode::literalPunctuation;
    else if (field == QLatin1String("contextFromActiveApplication"))
        member = &Mode::contextFromActiveApplication;
    else if (field == QLatin1String("contextFromClipboard"))
        member = &Mode::contextFromClipboard;
    if (!member) {
        qCWarning(lcModes).noquote() << QStringLiteral("Unknown switch of the mode editor: ") + field;
        return;
    }
    mode_.*member = on;
    emit modeChanged();
    saveMode();
}

void ModeEditViewModel::showModelsTab(bool voice)
{
    emit modelsTabRequested(voice);
}

void ModeEditViewModel::back()
{
    // From the prompt page, back returns to the editor; only a call from the editor itself asks to
    // navigate away.
    if (showPromptEditView_) {
        setShowPromptEditView(false);
        return;
    }
    emit navigateBack();
}

void ModeEditViewModel::deleteConfirmed()
{
    setShowDeleteAlert(false);
    if (modeManager_)
        modeManager_->deleteMode(mode_.key);
    emit deleted();
}

// --- the prompt page

void ModeEditViewModel::syncExamples()
{
    // Has to run after an edit of the examples and before saveMode, or the save would write the
    // old ones.
    mode_.promptExamples = examples_->examples();
    emit modeChanged();
}

void ModeEditViewModel::promptChanged(const QString& text)
{
    mode_.prompt = text;
    emit modeChanged();
    saveMode();
}

void ModeEditViewModel::contextTemplateChanged(const QString& text)
{
    mode_.contextTemplate = text;
    emit modeChanged();
    saveMode();
}

void ModeEditViewModel::addExample()
{
    examples_->insertFirst(PromptExample::make(QString(), QString()));
    syncExamples(); // written with the next change
}

void ModeEditViewModel::duplicateExample(const QString& exampleID)
{
    const int row = examples_->indexOfID(QUuid(exampleID));
    if (row < 0)
        return;
    const PromptExample& source = examples_->examples().at(row);
    // Only the two texts are taken over into a new example, which goes to the front. As in
    // addExample, nothing is saved yet.
    examples_->insertFirst(PromptExample::make(source.input, source.output));
    syncExamples();
}

void ModeEditViewModel::deleteExample(const QString& exampleID)
{
    examples_->removeID(QUuid(exampleID));
    syncExamples();
    saveMode();
}

void ModeEditViewModel::exampleInputChanged(const QString& exampleID, const QString& text)
{
    const int row = examples_->indexOfID(QUuid(exampleID));
    if (row < 0)
        return;
    // The row is copied, changed and handed back, so the edit goes through the list model's
    // update.
    PromptExample example = examples_->examples().at(row);
    example.input = text;
    examples_->update(example);
    syncExamples();
    saveMode();
}

void ModeEditViewModel::exampleOutputChanged(const QString& exampleID, const QString& text)
{
    const int row = examples_->indexOfID(QUuid(exampleID));
    if (row < 0)
        return;
    PromptExample example = examples_->examples().at(row);
    example.output = text;
    examples_->update(example);
    syncExamples();
    saveMode();
}

// --- the activation block

void ModeEditViewModel::setActivationMessage(const QString& message)
{
    if (message == activationMessage_)
        return;
    activationMessage_ = message;
    emit activationMessageChanged();
}

void ModeEditViewModel::loadApplications()
{
    // Folders set on this object replace the default ones; an empty list selects the defaults.
    const QStringList names = applicationFolders_.isEmpty() ? desktopapps::applicationNames()
                                                            : desktopapps::applicationNames(applicationFolders_);
    QList<Choice> choices;
    for (const QString& name : names)
        choices.append({name, name});
    applications_->setChoices(choices);
}

void ModeEditViewModel::addApp(const QString& name)
{
    // An application already listed (or none) changes nothing.
    if (!mode_.addActivationApp(name))
        return;
    emit modeChanged();
    saveMode();
}

bool ModeEditViewModel::addSite(const QString& text)
{
    // Normalised before the duplicate check, so " Mail " is compared and stored as "mail" and
    // refused if "mail" is listed.
    const QString site = text.trimmed().toLower();
    if (site.isEmpty()) {
        // An empty entry would match every address.
        setActivationMessage(QStringLiteral("Enter a part of the website's address."));
        return false;
    }
    if (mode_.activationSites.contains(site)) {
        setActivationMessage(QStringLiteral("\"%1\" is already in the list.").arg(site));
        return false;
    }
    setActivationMessage(QString());
    mode_.activationSites.append(site);
    emit modeChanged();
    saveMode();
    return true;
}

void ModeEditViewModel::removeEntry(const QString& text)
{
    // One method serves both lists, so a text found in each is removed from both. The match is
    // exact and case-sensitive.
    mode_.activationApps.removeAll(text);
    mode_.activationSites.removeAll(text);
    emit modeChanged();
    saveMode();
}
