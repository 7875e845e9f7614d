/*
 * Presents the Loft Mode's stored settings and their pickers to QML. The view sets the managers,
 * calls open, and reports the user's choices through the change methods; the values it shows are
 * read back from the settings whenever settingsChanged fires. A validate call made before the scan
 * has finished is remembered and carried out when it ends.
 */
#pragma once

#include "ui/modes/ChoiceListModel.h"
#include "ui/modes/EditorSupport.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ModeManager;
class ModelManager;
// moc needs the full types behind the pointer properties, which are only forward declared here.
Q_MOC_INCLUDE("modes/ModeManager.h")
Q_MOC_INCLUDE("models/ModelManager.h")

// The Loft Mode editor: its language, voice model and language model are stored
// settings, each written at once; every change reloads the modes.
class LoftModeEditViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeManager* modeManager READ modeManager WRITE setModeManager NOTIFY managersChanged)
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY managersChanged)
    Q_PROPERTY(QString language READ language NOTIFY settingsChanged)
    Q_PROPERTY(QString voiceModelID READ voiceModelID NOTIFY settingsChanged)
    Q_PROPERTY(QString languageModelID READ languageModelID NOTIFY settingsChanged)
    Q_PROPERTY(ChoiceListModel* languages READ languages CONSTANT)
    Q_PROPERTY(ChoiceListModel* voiceModels READ voiceModels CONSTANT)
    Q_PROPERTY(ChoiceListModel* languageModels READ languageModels CONSTANT)
    Q_PROPERTY(bool scanFinished READ scanFinished NOTIFY scanFinishedChanged)
public:
    explicit LoftModeEditViewModel(QObject* parent = nullptr);

    ModeManager* modeManager() const { return modeManager_; }
    void setModeManager(ModeManager* manager);
    ModelManager* modelManager() const { return modelManager_; }
    void setModelManager(ModelManager* manager);
    // Takes effect at the next open; with none set, open uses the model manager's own refresh.
    void setDownloadScan(modeseditor::DownloadScan scan) { scan_ = std::move(scan); }

    QString language() const;
    QString voiceModelID() const;
    QString languageModelID() const;
    ChoiceListModel* languages() const { return languages_; }
    ChoiceListModel* voiceModels() const { return voiceModels_; }
    ChoiceListModel* languageModels() const { return languageModels_; }
    bool scanFinished() const { return scanFinished_; }

    // The page was shown: scans the models folder; the pickers' checks wait for it.
    Q_INVOKABLE void open();
    Q_INVOKABLE void languageChanged(const QString& code);
    Q_INVOKABLE void voiceModelChanged(const QString& id);
    Q_INVOKABLE void languageModelChanged(const QString& id);
    Q_INVOKABLE void validateVoiceModel();
    Q_INVOKABLE void validateLanguageModel();

signals:
    void managersChanged();
    void settingsChanged();
    void scanFinishedChanged();
    void navigateBack();

private:
    void refreshLists();
    void reload();

    // A QPointer turns null when its manager is destroyed, so the null checks in the methods cover
    // that case too.
    QPointer<ModeManager> modeManager_;
    QPointer<ModelManager> modelManager_;
    modeseditor::DownloadScan scan_;
    // The three list models are children of this object and are deleted with it.
    ChoiceListModel* languages_;
    ChoiceListModel* voiceModels_;
    ChoiceListModel* languageModels_;
    bool scanFinished_ = false;
    // Set by a check that came too early. They survive another open and are served by the newest
    // scan.
    bool validateVoicePending_ = false;
    bool validateLanguagePending_ = false;
    int scanGeneration_ = 0;
};
