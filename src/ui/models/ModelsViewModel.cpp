/*
 * Feeds the models pane: ModelsViewModel picks the manager's list for the current tab, and
 * ModelCatalogueFilter hides rows of it without changing the list. Changes of tab, switch or
 * manager, and files that come or go, all end in recompute(), which hands the filter its list and
 * a fresh test for present files.
 */
#include "ui/models/ModelsViewModel.h"

#include "models/DownloadProgress.h"

ModelCatalogueFilter::ModelCatalogueFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false); // the source's order, filtered on request
    const auto count = [this] { emit countChanged(); };
    connect(this, &QAbstractItemModel::rowsInserted, this, count);
    connect(this, &QAbstractItemModel::rowsRemoved, this, count);
    connect(this, &QAbstractItemModel::modelReset, this, count);
}

void ModelCatalogueFilter::setSource(ModelListModel* list, std::function<bool(const Model&)> isDownloaded)
{
    // Stored before the source is set, because the filter runs against the new list with this
    // test.
    isDownloaded_ = std::move(isDownloaded);
    if (list_ == list) {
        // The same list can still need filtering again, since the answers of the test may have
        // changed.
        refilter();
        return;
    }
    list_ = list;
    setSourceModel(list);
}

void ModelCatalogueFilter::setShowExperimental(bool value)
{
    if (showExperimental_ == value)
        return;
    showExperimental_ = value;
    refilter();
}

void ModelCatalogueFilter::refilter()
{
    invalidateRowsFilter();
}

QStringList ModelCatalogueFilter::ids() const
{
    QStringList result;
    for (int row = 0; row < rowCount(); ++row)
        result << data(index(row, 0), ModelListModel::ModelIdRole).toString();
    return result;
}

// The row counts visible rows and is mapped to the list first: with source row 1 of 0, 1, 2
// hidden, row 1 here reads source row 2.
QVariantMap ModelCatalogueFilter::get(int row) const
{
    if (!list_ || row < 0 || row >= rowCount())
        return {};
    return list_->get(mapToSource(index(row, 0)).row());
}

// The experimental rule comes first, so a downloaded model that is both experimental and
// deprecated stays hidden while the switch is off. Without a test function a deprecated model
// counts as not downloaded.
bool ModelCatalogueFilter::accepts(const Model& model, bool showExperimental,
                                   const std::function<bool(const Model&)>& isDownloaded)
{
    if (model.experimental && !showExperimental)
        return false;
    return !model.deprecated || (isDownloaded && isDownloaded(model));
}

bool ModelCatalogueFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!list_ || sourceParent.isValid() || sourceRow < 0 || sourceRow >= list_->count())
        return false;
    return accepts(list_->models()[sourceRow], showExperimental_, isDownloaded_);
}

ModelsViewModel::ModelsViewModel(QObject* parent)
    : QObject(parent)
{
}

void ModelsViewModel::setModelManager(ModelManager* manager)
{
    if (manager_ == manager)
        return;
    if (manager_)
        manager_->disconnect(this);
    manager_ = manager;
    if (manager_) {
        connect(manager_, &ModelManager::downloadEntryChanged, this,
                [this](const QString&, bool present, double value) {
                    // Other progress values change no row and are skipped, which spares a refilter
                    // at each step of a download.
                    if (!present
                        || downloadprogress::isDownloaded(value)) // a file came or went: the deprecated test may change
                        recompute(false);
                });
    }
    recompute(true);
    emit modelManagerChanged();
    emit customModelsChanged();
}

void ModelsViewModel::setShowVoiceModels(bool value)
{
    if (showVoiceModels_ == value)
        return;
    showVoiceModels_ = value;
    recompute(true);
    emit showVoiceModelsChanged();
    // The custom list depends on the tab as well, so its binding must be told separately.
    emit customModelsChanged();
}

void ModelsViewModel::setShowExperimentalModels(bool value)
{
    if (showExperimentalModels_ == value)
        return;
    showExperimentalModels_ = value;
    recompute(true);
    emit showExperimentalModelsChanged();
}

void ModelsViewModel::setShowCreateModel(bool value)
{
    if (showCreateModel_ == value)
        return;
    showCreateModel_ = value;
    emit showCreateModelChanged();
}

QString ModelsViewModel::title() const
{
    return showVoiceModels_ ? QStringLiteral("Voice models") : QStringLiteral("Language models");
}

ModelListModel* ModelsViewModel::customModels() const
{
    if (!manager_)
        return nullptr;
    return showVoiceModels_ ? manager_->customVoiceModelList() : manager_->customLanguageModelList();
}

// The rescan has to come before the filter is set, as the filter asks the manager which files are
// present. Without a manager the source is cleared and the pane lists nothing.
void ModelsViewModel::recompute(bool rescan)
{
    if (!manager_) {
        filtered_.setSource(nullptr, {});
        return;
    }
    if (rescan)
        manager_->refreshDownloadState();
    ModelManager* manager = manager_;
    filtered_.setShowExperimental(showExperimentalModels_);
    filtered_.setSource(showVoiceModels_ ? manager_->voiceModelList() : manager_->languageModelList(),
                        [manager](const Model& m) { return manager->isModelDownloaded(m); });
}
