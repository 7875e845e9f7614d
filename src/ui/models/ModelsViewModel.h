#pragma once

#include "models/ModelListModel.h"
#include "models/ModelManager.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The models pane's state: the tab, the experimental switch, the sheet flag, and the
// catalogue list of the current tab (filteredModels). Nothing of it is stored.
class ModelsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY modelManagerChanged)
    Q_PROPERTY(bool showVoiceModels READ showVoiceModels WRITE setShowVoiceModels NOTIFY showVoiceModelsChanged)
    Q_PROPERTY(bool showExperimentalModels READ showExperimentalModels WRITE setShowExperimentalModels NOTIFY
                   showExperimentalModelsChanged)
    Q_PROPERTY(bool showCreateModel READ showCreateModel WRITE setShowCreateModel NOTIFY showCreateModelChanged)
    Q_PROPERTY(QString title READ title NOTIFY showVoiceModelsChanged)
    Q_PROPERTY(ModelListModel* filteredModels READ filteredModels CONSTANT)
    Q_PROPERTY(ModelListModel* customModels READ customModels NOTIFY customModelsChanged)
public:
    explicit ModelsViewModel(QObject* parent = nullptr);

    ModelManager* modelManager() const { return manager_; }
    void setModelManager(ModelManager* manager);
    bool showVoiceModels() const { return showVoiceModels_; }
    void setShowVoiceModels(bool value);
    bool showExperimentalModels() const { return showExperimentalModels_; }
    void setShowExperimentalModels(bool value);
    bool showCreateModel() const { return showCreateModel_; }
    void setShowCreateModel(bool value);
    QString title() const;
    ModelListModel* filteredModels() { return &filtered_; }
    // The custom list of the current tab (the manager's own list model).
    ModelListModel* customModels() const;

    // The catalogue list of a tab: experimental models only while shown, deprecated
    // ones only while their file is present; the order kept.
    static QList<Model> filterModels(const QList<Model>& models, bool showExperimental,
                                     const std::function<bool(const Model&)>& isDownloaded);

signals:
    void modelManagerChanged();
    void showVoiceModelsChanged();
    void showExperimentalModelsChanged();
    void showCreateModelChanged();
    void customModelsChanged();

private:
    // rescan: look at the models folder again for the deprecated test.
    void recompute(bool rescan);

    QPointer<ModelManager> manager_;
    bool showVoiceModels_ = true;
    bool showExperimentalModels_ = false;
    bool showCreateModel_ = false;
    ModelListModel filtered_;
};
