#include "ui/models/ModelsViewModel.h"

ModelsViewModel::ModelsViewModel(QObject* parent)
    : QObject(parent)
{
    filtered_.setProgressSource([this](const QString& id) { return manager_ ? manager_->downloadProgress(id) : 0.0; });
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
                [this](const QString& id, bool present, double value) {
                    filtered_.progressChanged(id);
                    if (!present || value == 1.0) // a file came or went: the deprecated test may change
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

QList<Model> ModelsViewModel::filterModels(const QList<Model>& models, bool showExperimental,
                                           const std::function<bool(const Model&)>& isDownloaded)
{
    QList<Model> result;
    for (const Model& m : models) {
        if (m.experimental && !showExperimental)
            continue;
        if (m.deprecated && !(isDownloaded && isDownloaded(m)))
            continue;
        result.append(m);
    }
    return result;
}

void ModelsViewModel::recompute(bool rescan)
{
    if (!manager_) {
        filtered_.setModels({});
        return;
    }
    if (rescan)
        manager_->refreshDownloadState();
    const QList<Model>& source = showVoiceModels_ ? manager_->voiceModels() : manager_->languageModels();
    ModelManager* manager = manager_;
    filtered_.setModels(filterModels(source, showExperimentalModels_,
                                     [manager](const Model& m) { return manager->isModelDownloaded(m); }));
}
