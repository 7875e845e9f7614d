/*
 * Holds the state of the modes tab: the selected mode, whether the template chooser is open, and
 * its error text. An empty selected key stands for the list, any other key for the editor.
 * Creating a mode runs from template lookup through language model choice and save to selecting
 * the new mode and closing the sheet; a failure on the way returns before the selection or the
 * sheet changes. Both managers are weak pointers, so they are tested before use.
 */
#include "ui/modes/ModesListViewModel.h"

#include "models/ModelManager.h"
#include "modes/ModeManager.h"

ModesListViewModel::ModesListViewModel(QObject* parent)
    : QObject(parent)
{
}

void ModesListViewModel::setModeManager(ModeManager* manager)
{
    if (modeManager_ == manager)
        return;
    modeManager_ = manager;
    emit managersChanged();
}

void ModesListViewModel::setModelManager(ModelManager* manager)
{
    if (modelManager_ == manager)
        return;
    modelManager_ = manager;
    emit managersChanged();
}

bool ModesListViewModel::selectedIsLoft() const
{
    // The empty test keeps "nothing selected" from ever counting as the loft mode.
    return !selectedKey_.isEmpty() && selectedKey_ == ModeManager::loftModeKey();
}

void ModesListViewModel::setShowCreateModeSheet(bool show)
{
    if (show == showCreateModeSheet_)
        return;
    showCreateModeSheet_ = show;
    // Opening the sheet drops the error of an earlier attempt before the view hears that it is
    // shown; closing leaves the text alone.
    if (show)
        setCreateError(QString());
    emit showCreateModeSheetChanged();
}

void ModesListViewModel::setCreateError(const QString& error)
{
    if (error == createError_)
        return;
    createError_ = error;
    emit createErrorChanged();
}

void ModesListViewModel::select(const QString& key)
{
    if (!modeManager_)
        return;
    // A key missing from the list is still selected, but with an empty name, and title() is then
    // empty too. The same key is not skipped, so selecting it again picks up a changed name.
    const int row = modeManager_->modeList()->indexOfKey(key);
    const QString name = row >= 0 ? modeManager_->modeList()->modeAt(row).name : QString();
    selectedKey_ = key;
    selectedName_ = name;
    emit selectionChanged();
}

void ModesListViewModel::clearSelection()
{
    if (selectedKey_.isEmpty())
        return;
    selectedKey_.clear();
    selectedName_.clear();
    emit selectionChanged();
}

bool ModesListViewModel::submitTemplate(const QString& templateKey)
{
    if (!modeManager_)
        return false;
    const Mode* chosen = nullptr;
    for (const Mode& t : modeManager_->templateModes()) {
        if (t.key == templateKey) {
            chosen = &t;
            break;
        }
    }
    if (!chosen)
        return false; // the sheet stays open
    Mode mode = modeManager_->createModeFromTemplate(*chosen);
    // Without a model manager or an available model, the new mode keeps the language model
    // settings it was created with.
    const QList<Model> languageModels = modelManager_ ? modelManager_->availableLanguageModels(true) : QList<Model>();
    if (!languageModels.isEmpty()) {
        mode.languageModelEnabled = true;
        mode.languageModelID = languageModels.first().id;
    }
    const ModeSaveResult saved = modeManager_->saveMode(mode);
    if (!saved.ok()) {
        setCreateError(QStringLiteral("The mode could not be created: ") + saved.error);
        return false;
    }
    setCreateError(QString());
    // The list re-reads later; the editor opens on the mode just written.
    modeManager_->modeList()->refresh();
    // Taken from the saved mode and not through select(), which would leave the name empty if the
    // list did not have the row yet.
    selectedKey_ = mode.key;
    selectedName_ = mode.name;
    emit selectionChanged();
    setShowCreateModeSheet(false);
    return true;
}
