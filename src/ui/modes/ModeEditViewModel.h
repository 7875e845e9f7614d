/*
 * Gives QML the state of the mode editor and the operations that change it. The mode's fields are
 * read-only properties over one working copy; they change through invokable methods that apply the
 * rules, while view state such as the alerts has plain setters. A host sets the two managers first
 * and then calls open, which loads the copy and starts the scan. From there each control reports
 * to its own method, and the result returns to the view through the notify signals.
 */
#pragma once

#include "modes/Mode.h"
#include "ui/modes/ChoiceListModel.h"
#include "ui/modes/EditorSupport.h"
#include "ui/modes/PromptExampleListModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ModeManager;
class ModelManager;
// The pointer properties need complete types in moc's output, while this header gets by with
// forward declarations.
Q_MOC_INCLUDE("modes/ModeManager.h")
Q_MOC_INCLUDE("models/ModelManager.h")

// The mode editor, its prompt page and its activation block over one working copy of a
// mode. The view calls the operations from user actions only; a rule's own change
// (voice model -> language -> voice model) runs here. Every accepted change is written
// through ModeManager::saveMode; "Saved" shows only after a successful write.
class ModeEditViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeManager* modeManager READ modeManager WRITE setModeManager NOTIFY managersChanged)
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY managersChanged)

    Q_PROPERTY(QString modeKey READ modeKey NOTIFY modeChanged)
    Q_PROPERTY(QString name READ name NOTIFY modeChanged)
    Q_PROPERTY(QString voiceModelID READ voiceModelID NOTIFY modeChanged)
    Q_PROPERTY(QString language READ language NOTIFY modeChanged)
    Q_PROPERTY(bool translateToEnglish READ translateToEnglish NOTIFY modeChanged)
    Q_PROPERTY(bool adjustOutputVolume READ adjustOutputVolume NOTIFY modeChanged)
    Q_PROPERTY(bool useSystemAudio READ useSystemAudio NOTIFY modeChanged)
    Q_PROPERTY(bool diarize READ diarize NOTIFY modeChanged)
    Q_PROPERTY(bool realtimeOutput READ realtimeOutput NOTIFY modeChanged)
    Q_PROPERTY(bool literalPunctuation READ literalPunctuation NOTIFY modeChanged)
    Q_PROPERTY(bool languageModelEnabled READ languageModelEnabled NOTIFY modeChanged)
    Q_PROPERTY(QString languageModelID READ languageModelID NOTIFY modeChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY modeChanged)
    Q_PROPERTY(bool contextFromActiveApplication READ contextFromActiveApplication NOTIFY modeChanged)
    Q_PROPERTY(bool contextFromClipboard READ contextFromClipboard NOTIFY modeChanged)
    Q_PROPERTY(QString contextTemplate READ contextTemplate NOTIFY modeChanged)
    Q_PROPERTY(QStringList activationApps READ activationApps NOTIFY modeChanged)
    Q_PROPERTY(QStringList activationSites READ activationSites NOTIFY modeChanged)
    Q_PROPERTY(bool translateEnabled READ translateEnabled NOTIFY modeChanged)
    Q_PROPERTY(bool realtimeEnabled READ realtimeEnabled NOTIFY modeChanged)

    Q_PROPERTY(ChoiceListModel* voiceModels READ voiceModels CONSTANT)
    Q_PROPERTY(ChoiceListModel* languageModels READ languageModels CONSTANT)
    Q_PROPERTY(ChoiceListModel* languages READ languages CONSTANT)
    Q_PROPERTY(ChoiceListModel* applications READ applications CONSTANT)
    Q_PROPERTY(PromptExampleListModel* examples READ examples CONSTANT)

    Q_PROPERTY(bool showSavedIndicator READ showSavedIndicator NOTIFY showSavedIndicatorChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(
        bool showDownloadModelsAlert READ showDownloadModelsAlert WRITE setShowDownloadModelsAlert NOTIFY alertsChanged)
    Q_PROPERTY(bool showDeleteAlert READ showDeleteAlert WRITE setShowDeleteAlert NOTIFY alertsChanged)
    Q_PROPERTY(
        bool showPromptEditView READ showPromptEditView WRITE setShowPromptEditView NOTIFY showPromptEditViewChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY canDeleteChanged)
    Q_PROPERTY(bool scanFinished READ scanFinished NOTIFY scanFinishedChanged)
    Q_PROPERTY(QString activationMessage READ activationMessage NOTIFY activationMessageChanged)
    Q_PROPERTY(QStringList applicationFolders READ applicationFolders WRITE setApplicationFolders NOTIFY
                   applicationFoldersChanged)
    Q_PROPERTY(
        int savedIndicatorDelay READ savedIndicatorDelay WRITE setSavedIndicatorDelay NOTIFY savedIndicatorDelayChanged)
public:
    explicit ModeEditViewModel(QObject* parent = nullptr);

    ModeManager* modeManager() const { return modeManager_; }
    // Passing null detaches the current manager; open by key and saveMode then return false.
    void setModeManager(ModeManager* manager);
    ModelManager* modelManager() const { return modelManager_; }
    // Refills both model lists at once; with null they become empty.
    void setModelManager(ModelManager* manager);
    // Replaces the scan started by open (tests: a scan that finishes late).
    void setDownloadScan(modeseditor::DownloadScan scan) { scan_ = std::move(scan); }

    // Includes changes that are not saved yet. The reference follows later edits and the next
    // open, so copy it to keep a state.
    const Mode& mode() const { return mode_; }
    QString modeKey() const { return mode_.key; }
    QString name() const { return mode_.name; }
    QString voiceModelID() const { return mode_.voiceModelID; }
    QString language() const { return mode_.language; }
    bool translateToEnglish() const { return mode_.translateToEnglish; }
    bool adjustOutputVolume() const { return mode_.adjustOutputVolume; }
    bool useSystemAudio() const { return mode_.useSystemAudio; }
    bool diarize() const { return mode_.diarize; }
    bool realtimeOutput() const { return mode_.realtimeOutput; }
    bool literalPunctuation() const { return mode_.literalPunctuation; }
    bool languageModelEnabled() const { return mode_.languageModelEnabled; }
    QString languageModelID() const { return mode_.languageModelID; }
    QString prompt() const { return mode_.prompt; }
    bool contextFromActiveApplication() const { return mode_.contextFromActiveApplication; }
    bool contextFromClipboard() const { return mode_.contextFromClipboard; }
    QString contextTemplate() const { return mode_.contextTemplate; }
    QStringList activationApps() const { return mode_.activationApps; }
    QStringList activationSites() const { return mode_.activationSites; }
    // "de" gives true and "en" false, in step with applyLanguageRules, which switches translation
    // off for English.
    bool translateEnabled() const { return mode_.language != modeseditor::english; }
    // Answered by id from the catalogue, so it does not depend on a model manager being set.
    bool realtimeEnabled() const { return modeseditor::streamsLive(mode_.voiceModelID); }

    ChoiceListModel* voiceModels() const { return voiceModels_; }
    ChoiceListModel* languageModels() const { return languageModels_; }
    ChoiceListModel* languages() const { return languages_; }
    ChoiceListModel* applications() const { return applications_; }
    PromptExampleListModel* examples() const { return examples_; }

    bool showSavedIndicator() const { return showSavedIndicator_; }
    QString saveError() const { return saveError_; }
    // Raised when the language model is switched on with none available; open lowers it again.
    bool showDownloadModelsAlert() const { return showDownloadModelsAlert_; }
    void setShowDownloadModelsAlert(bool show);
    bool showDeleteAlert() const { return showDeleteAlert_; }
    // Only shows or hides the question; the deletion itself is done by deleteConfirmed.
    void setShowDeleteAlert(bool show);
    bool showPromptEditView() const { return showPromptEditView_; }
    void setShowPromptEditView(bool show);
    // A cached answer, refreshed by open and when the number of listed modes changes.
    bool canDelete() const { return canDelete_; }
    bool scanFinished() const { return scanFinished_; }
    QString activationMessage() const { return activationMessage_; }
    QStringList applicationFolders() const { return applicationFolders_; }
    // Takes effect at the next loadApplications; a list already loaded is not rebuilt.
    void setApplicationFolders(const QStringList& folders);
    int savedIndicatorDelay() const { return savedIndicatorDelay_; }
    // In milliseconds. The value is read when a save succeeds, so timers already running keep
    // their old delay.
    void setSavedIndicatorDelay(int ms);

    // Starts editing a copy of the listed mode with this key and scans the models folder;
    // false when the mode manager lists no such mode.
    Q_INVOKABLE bool open(const QString& key);
    // Starts editing this mode (as listed by the caller).
    void open(const Mode& mode);

    // Writes the working copy; "Saved" on success, saveError otherwise.
    Q_INVOKABLE bool saveMode();

    // The editor's controls.
    Q_INVOKABLE void nameChanged(const QString& name);
    // May change the language and live output as well and, through the language rules, even the
    // voice model just picked.
    Q_INVOKABLE void voiceModelChanged(const QString& id);
    // May exchange the voice model for its English or multilingual variant.
    Q_INVOKABLE void languageChanged(const QString& code);
    Q_INVOKABLE void realtimeChanged(bool on);
    Q_INVOKABLE void languageModelEnabledChanged(bool on);
    Q_INVOKABLE void languageModelChanged(const QString& id);
    // The language model row came into view (runs once the scan has finished).
    Q_INVOKABLE void validateLanguageModel();
    // A plain switch: translateToEnglish, adjustOutputVolume, useSystemAudio, diarize,
    // literalPunctuation, contextFromActiveApplication, contextFromClipboard.
    Q_INVOKABLE void toggleChanged(const QString& field, bool on);
    // Changes no state here; it only emits modelsTabRequested for the host to act on.
    Q_INVOKABLE void showModelsTab(bool voice);
    Q_INVOKABLE void back();
    // Hides the delete question, has the manager delete the mode by its key, and then emits
    // deleted.
    Q_INVOKABLE void deleteConfirmed();

    // The prompt page.
    Q_INVOKABLE void promptChanged(const QString& text);
    Q_INVOKABLE void contextTemplateChanged(const QString& text);
    Q_INVOKABLE void addExample();
    // An id that is not in the list changes nothing, here and in the two text edits below.
    Q_INVOKABLE void duplicateExample(const QString& exampleID);
    Q_INVOKABLE void deleteExample(const QString& exampleID);
    Q_INVOKABLE void exampleInputChanged(const QString& exampleID, const QString& text);
    Q_INVOKABLE void exampleOutputChanged(const QString& exampleID, const QString& text);

    // The activation block.
    Q_INVOKABLE void loadApplications();
    Q_INVOKABLE void addApp(const QString& name);
    // Trimmed and lowercased; false (with activationMessage) for an empty or listed entry.
    Q_INVOKABLE bool addSite(const QString& text);
    Q_INVOKABLE void removeEntry(const QString& text);

signals:
    void managersChanged();
    // One signal stands for all fields of the mode, so bindings to each of them are read again
    // even when a single field changed.
    void modeChanged();
    void showSavedIndicatorChanged();
    void saveErrorChanged();
    // Covers both alert flags; a handler has to read them to learn which one changed.
    void alertsChanged();
    void showPromptEditViewChanged();
    void canDeleteChanged();
    void scanFinishedChanged();
    void activationMessageChanged();
    void applicationFoldersChanged();
    void savedIndicatorDelayChanged();
    void navigateBack();
    void deleted();
    // showModelsTab was used: the settings window shows its models tab on this list.
    void modelsTabRequested(bool voice);
    // Written after each successful save (tests, hosts).
    void saved();

private:
    // Replaces the working copy without saving it.
    void setMode(const Mode& mode);
    void refreshLists();
    void updateCanDelete();
    void setSavedIndicator(bool show);
    void setSaveError(const QString& error);
    void setActivationMessage(const QString& message);
    // Each of these two rule methods saves and then calls the other if it changed the value the
    // other one starts from.
    void applyLanguageRules(const QString& code);
    void applyVoiceModelRules();
    void syncExamples();

    // The managers are not owned. A QPointer turns null when its manager is destroyed, which the
    // null checks before each use rely on.
    QPointer<ModeManager> modeManager_;
    QPointer<ModelManager> modelManager_;
    // Empty unless replaced; open then builds a scan from the current model manager.
    modeseditor::DownloadScan scan_;
    // Edited in place and separate from the manager's list until saveMode hands it over.
    Mode mode_;
    // The list models are created once as children of this object and deleted with it. Their rows
    // change but the pointers stay, as the CONSTANT properties require.
    ChoiceListModel* voiceModels_;
    ChoiceListModel* languageModels_;
    ChoiceListModel* languages_;
    ChoiceListModel* applications_;
    PromptExampleListModel* examples_;
    bool showSavedIndicator_ = false;
    QString saveError_;
    bool showDownloadModelsAlert_ = false;
    bool showDeleteAlert_ = false;
    bool showPromptEditView_ = false;
    bool canDelete_ = false;
    // Set back to false by each open; while it is false, validateLanguageModel only notes the
    // request in validatePending_.
    bool scanFinished_ = false;
    bool validatePending_ = false;
    // Number of the newest scan; a callback that carries an older one is ignored.
    int scanGeneration_ = 0;
    // 0 while no rule has called another. A further call is made only below 4, so at most five
    // rule methods are nested.
    int ruleDepth_ = 0;
    QString activationMessage_;
    QStringList applicationFolders_;
    int savedIndicatorDelay_ = 2000;
};
