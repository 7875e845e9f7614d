#pragma once

#include "models/ModelListModel.h"
#include "models/ModelManager.h"

#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The model manager's catalogue list of one tab as the pane lists it: experimental models
// only while shown, deprecated ones only while their file is present, in the list's order.
// Rows come and go without a reset, so the cards that stay are kept.
class ModelCatalogueFilter : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pane's catalogue list belongs to its view model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit ModelCatalogueFilter(QObject* parent = nullptr);

    // The manager's list (the source) and what tells a model's file is present.
    void setSource(ModelListModel* list, std::function<bool(const Model&)> isDownloaded);
    void setShowExperimental(bool value);
    // Applies the deprecated test again (a file came or went).
    void refilter();

    int count() const { return rowCount(); }
    QStringList ids() const;
    // The roles of one row by name, for tests and scripts.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    static bool accepts(const Model& model, bool showExperimental,
                        const std::function<bool(const Model&)>& isDownloaded);
    ModelListModel* list_ = nullptr;
    std::function<bool(const Model&)> isDownloaded_;
    bool showExperimental_ = false;
};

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
    Q_PROPERTY(ModelCatalogueFilter* filteredModels READ filteredModels CONSTANT)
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
    ModelCatalogueFilter* filteredModels() { return &filtered_; }
    // The custom list of the current tab (the manager's own list model).
    ModelListModel* customModels() const;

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
    ModelCatalogueFilter filtered_;
};
