#pragma once

#include "settings/SettingsManager.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The Vocabulary pane: the stored words in order (duplicates included) and the word being
// typed. Every change is saved at once; a failed save keeps the typed word and shows why.
class VocabularyPane : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY newWordChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
public:
    enum Role { WordRole = Qt::UserRole + 1 };
    explicit VocabularyPane(SettingsManager* settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString newWord() const { return newWord_; }
    void setNewWord(const QString& word);
    bool canAdd() const { return !newWord_.isEmpty(); }
    QString saveError() const { return saveError_; }

    // Appends the word exactly as typed (spaces kept, duplicates added); nothing when empty.
    Q_INVOKABLE bool addWord();
    // Removes every copy of the word (case-sensitive).
    Q_INVOKABLE bool removeWord(const QString& word);

signals:
    void newWordChanged();
    void saveErrorChanged();

private:
    void setSaveError(const QString& error);
    void reload();
    SettingsManager* settings_;
    QStringList words_;
    QString newWord_;
    QString saveError_;
};

// The Text replacements pane: the stored replacements in order, and the panel that
// drafts a new one or edits a stored one. Closed, drafting and editing as the panel's
// states; a failed save keeps the panel open with its draft and shows why.
class ReplacementsPane : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(bool showSheet READ showSheet NOTIFY stateChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY stateChanged)
    Q_PROPERTY(QString draftId READ draftId NOTIFY draftChanged)
    Q_PROPERTY(QString draftOriginal READ draftOriginal WRITE setDraftOriginal NOTIFY draftChanged)
    Q_PROPERTY(QString draftWith READ draftWith WRITE setDraftWith NOTIFY draftChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY draftChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, OriginalRole, WithRole };
    explicit ReplacementsPane(SettingsManager* settings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool showSheet() const { return showSheet_; }
    bool isEditing() const { return isEditing_; }
    QString draftId() const { return draft_.id; }
    QString draftOriginal() const { return draft_.original; }
    QString draftWith() const { return draft_.with; }
    void setDraftOriginal(const QString& text);
    void setDraftWith(const QString& text);
    bool canSubmit() const { return !draft_.original.isEmpty() && !draft_.with.isEmpty(); }
    QString saveError() const { return saveError_; }
    const Replacement& draft() const { return draft_; }

    // Closed: opens the panel on a blank draft. Does nothing while it is open.
    Q_INVOKABLE void createReplacement();
    // Opens the panel on a copy of the row's replacement.
    Q_INVOKABLE void editRow(int row);
    // With both fields filled: a stored draft is replaced in its place under a new id and
    // the panel closes; a new one goes to the top and the panel stays open on a blank draft.
    Q_INVOKABLE bool submit();
    // Removes the draft's replacement (every entry with its id) and closes the panel.
    Q_INVOKABLE bool deleteDraft();
    Q_INVOKABLE bool deleteRow(int row);
    // Cancel, Escape or a click on the dimmed area: closes without saving.
    Q_INVOKABLE void cancel();

signals:
    void stateChanged();
    void draftChanged();
    void saveErrorChanged();

private:
    bool saveList(const QList<Replacement>& list);
    bool deleteById(const QString& id);
    void setState(bool show, bool editing);
    void setDraft(const Replacement& draft);
    void setSaveError(const QString& error);
    void reload();
    SettingsManager* settings_;
    QList<Replacement> rows_;
    bool showSheet_ = false;
    bool isEditing_ = false;
    Replacement draft_ = Replacement::make({}, {});
    QString saveError_;
};
