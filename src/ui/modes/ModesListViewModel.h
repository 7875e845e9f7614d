#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ModeManager;
class ModelManager;
Q_MOC_INCLUDE("modes/ModeManager.h")
Q_MOC_INCLUDE("models/ModelManager.h")

// The modes tab: the list, or the editor of the selected mode, and the template chooser.
class ModesListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeManager* modeManager READ modeManager WRITE setModeManager NOTIFY managersChanged)
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY managersChanged)
    Q_PROPERTY(QString selectedModeKey READ selectedModeKey NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedModeName READ selectedModeName NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedIsLoft READ selectedIsLoft NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    Q_PROPERTY(bool showCreateModeSheet READ showCreateModeSheet WRITE setShowCreateModeSheet NOTIFY
                   showCreateModeSheetChanged)
    Q_PROPERTY(QString createError READ createError NOTIFY createErrorChanged)
public:
    explicit ModesListViewModel(QObject* parent = nullptr);

    ModeManager* modeManager() const { return modeManager_; }
    void setModeManager(ModeManager* manager);
    ModelManager* modelManager() const { return modelManager_; }
    void setModelManager(ModelManager* manager);

    QString selectedModeKey() const { return selectedKey_; }
    QString selectedModeName() const { return selectedName_; }
    bool selectedIsLoft() const;
    // "Modes" in the list, the selected mode's name in the editor.
    QString title() const { return selectedKey_.isEmpty() ? QStringLiteral("Modes") : selectedName_; }
    bool showCreateModeSheet() const { return showCreateModeSheet_; }
    void setShowCreateModeSheet(bool show);
    QString createError() const { return createError_; }

    Q_INVOKABLE void select(const QString& key);
    Q_INVOKABLE void clearSelection();
    // The chooser's "Create": a new mode from the template with this key, its language
    // model set to the first available one, saved and opened (not made active). False,
    // with createError, when the template is unknown or the save failed.
    Q_INVOKABLE bool submitTemplate(const QString& templateKey);

signals:
    void managersChanged();
    void selectionChanged();
    void showCreateModeSheetChanged();
    void createErrorChanged();

private:
    void setCreateError(const QString& error);

    QPointer<ModeManager> modeManager_;
    QPointer<ModelManager> modelManager_;
    QString selectedKey_;
    QString selectedName_;
    bool showCreateModeSheet_ = false;
    QString createError_;
};
