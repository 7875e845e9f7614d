/*
 * Two list models over one SettingsManager, each showing its own copy of a list from the active
 * settings. An edit does not change that copy: it builds a new list from the active settings and
 * hands it to trySave() together with the other list, and activeSettingsChanged then refreshes the
 * copy through reload(). A refused save returns false and leaves its reason in saveError. The
 * replacements model also holds the panel's draft and its two state flags.
 */
#include "ui/settings/EditorPanes.h"

#include <QUuid>

VocabularyPane::VocabularyPane(SettingsManager* settings, QObject* parent)
    : QAbstractListModel(parent)
    , settings_(settings)
{
    // The manager is used without a null check here and in later calls, so it must exist and
    // outlive the pane.
    connect(settings_, &SettingsManager::activeSettingsChanged, this, &VocabularyPane::reload);
    words_ = settings_->activeSettings().vocabulary;
}

void VocabularyPane::reload()
{
    // The copy may only be swapped between the two reset calls; views drop their rows at the first
    // and read them anew after the second.
    beginResetModel();
    words_ = settings_->activeSettings().vocabulary;
    endResetModel();
}

int VocabularyPane::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(words_.size());
}

QVariant VocabularyPane::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= words_.size())
        return {};
    if (role == WordRole || role == Qt::DisplayRole)
        return words_[index.row()];
    return {};
}

QHash<int, QByteArray> VocabularyPane::roleNames() const
{
    return {{WordRole, "word"}};
}

void VocabularyPane::setNewWord(const QString& word)
{
    if (word == newWord_)
        return;
    newWord_ = word;
    emit newWordChanged();
}

void VocabularyPane::setSaveError(const QString& error)
{
    if (error == saveError_)
        return;
    saveError_ = error;
    emit saveErrorChanged();
}

bool VocabularyPane::addWord()
{
    if (newWord_.isEmpty())
        return false;
    // trySave() takes both lists, so the current replacements are passed along unchanged.
    const Settings current = settings_->activeSettings();
    if (!settings_->trySave(current.vocabulary + QStringList{newWord_}, current.replacements)) {
        setSaveError(settings_->lastSaveError());
        return false;
    }
    setSaveError({});
    setNewWord({});
    return true;
}

bool VocabularyPane::removeWord(const QString& word)
{
    Settings current = settings_->activeSettings();
    // A word that is not in the list removes nothing; the unchanged list is still saved and the
    // result is that of the save.
    current.vocabulary.removeAll(word);
    if (!settings_->trySave(current.vocabulary, current.replacements)) {
        setSaveError(settings_->lastSaveError());
        return false;
    }
    setSaveError({});
    return true;
}

ReplacementsPane::ReplacementsPane(SettingsManager* settings, QObject* parent)
    : QAbstractListModel(parent)
    , settings_(settings)
{
    connect(settings_, &SettingsManager::activeSettingsChanged, this, &ReplacementsPane::reload);
    rows_ = settings_->activeSettings().replacements;
}

void ReplacementsPane::reload()
{
    beginResetModel();
    rows_ = settings_->activeSettings().replacements;
    endResetModel();
}

int ReplacementsPane::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ReplacementsPane::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Replacement& r = rows_[index.row()];
    switch (role) {
    case IdRole: return r.id;
    case Qt::DisplayRole:
    case OriginalRole: return r.original;
    case WithRole: return r.with;
    default: return {};
    }
}

QHash<int, QByteArray> ReplacementsPane::roleNames() const
{
    return {{IdRole, "replacementId"}, {OriginalRole, "original"}, {WithRole, "withText"}};
}

void ReplacementsPane::setState(bool show, bool editing)
{
    // Both flags are set before the one signal, so no binding sees a new showSheet with an old
    // isEditing.
    if (show == showSheet_ && editing == isEditing_)
        return;
    showSheet_ = show;
    isEditing_ = editing;
    emit stateChanged();
}

void ReplacementsPane::setDraft(const Replacement& draft)
{
    draft_ = draft;
    emit draftChanged();
}

void ReplacementsPane::setDraftOriginal(const QString& text)
{
    // Ignoring equal text stops a two-way bound text field and the draft from signalling each
    // other in a loop.
    if (text == draft_.original)
        return;
    draft_.original = text;
    emit draftChanged();
}

void ReplacementsPane::setDraftWith(const QString& text)
{
    if (text == draft_.with)
        return;
    draft_.with = text;
    emit draftChanged();
}

void ReplacementsPane::setSaveError(const QString& error)
{
    if (error == saveError_)
        return;
    saveError_ = error;
    emit saveErrorChanged();
}

void ReplacementsPane::createReplacement()
{
    // Protects a half-typed draft from being replaced by a blank one.
    if (showSheet_)
        return;
    setSaveError({});
    setDraft(Replacement::make({}, {}));
    setState(true, false);
}

void ReplacementsPane::editRow(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    setSaveError({});
    // The draft is filled before the panel opens, so that it does not appear with the previous
    // draft's text.
    setDraft(rows_[row]);
    setState(true, true);
}

bool ReplacementsPane::saveList(const QList<Replacement>& list)
{
    const Settings current = settings_->activeSettings();
    if (!settings_->trySave(current.vocabulary, list)) {
        setSaveError(settings_->lastSaveError());
        return false;
    }
    setSaveError({});
    return true;
}

bool ReplacementsPane::submit()
{
    if (!showSheet_ || !canSubmit())
        return false;
    // The draft's id, not isEditing_, decides between replacing and adding. If the edited entry
    // has meanwhile left the settings, the draft is added at the top as a new one.
    QList<Replacement> list = settings_->activeSettings().replacements;
    for (Replacement& entry : list) {
        if (entry.id != draft_.id)
            continue;
        entry = Replacement::make(draft_.original, draft_.with); // its place kept, a new id
        if (!saveList(list))
            return false;
        // Closing keeps isEditing_ at its last value; the next createReplacement() or editRow()
        // sets it.
        setState(false, isEditing_);
        return true;
    }
    list.prepend(draft_);
    if (!saveList(list))
        return false;
    // The blank draft brings a new id. With the old one, the next submit would find the entry just
    // saved and replace it.
    setDraft(Replacement::make({}, {}));
    return true;
}

// The id may refer into rows_ or draft_, which a save or setDraft() replaces, so read it only
// before those. An unknown id removes nothing but still saves, and the panel closes if that
// succeeds.
bool ReplacementsPane::deleteById(const QString& id)
{
    QList<Replacement> list = settings_->activeSettings().replacements;
    list.removeIf([&](const Replacement& r) { return r.id == id; });
    if (!saveList(list))
        return false;
    setState(false, isEditing_);
    setDraft(Replacement::make({}, {}));
    return true;
}

bool ReplacementsPane::deleteDraft()
{
    return deleteById(draft_.id);
}

bool ReplacementsPane::deleteRow(int row)
{
    if (row < 0 || row >= rows_.size())
        return false;
    // The row counts in the displayed copy; going through the id finds the same entry in the
    // active settings even if positions differ.
    return deleteById(rows_[row].id);
}

void ReplacementsPane::cancel()
{
    setSaveError({});
    setState(false, isEditing_);
}
