/*
 * Drives a view that downloads one model: it looks the model up by ID through a source interface
 * and turns the source's progress number into a face, an icon name and the action of a tap.
 * Progress is not stored here; each read goes to the source, and the source's change signal is
 * passed on only as a prompt to read again. The model record is a copy, taken when the source or
 * the ID is set, so those two may arrive in either order.
 */
#include "ui/modes/ModelDownloadViewModel.h"

#include "core/Logging.h"
#include "models/DownloadProgress.h"
#include "models/ModelManager.h"

ModelManagerDownloadSource::ModelManagerDownloadSource(ModelManager* models, QObject* parent)
    : ModelDownloadSource(parent)
    , models_(models)
{
    // Signal to signal: a state change in the manager becomes a progressChanged that carries no
    // ID, so a listener has to read the progress of its own model again.
    if (models_)
        connect(models_, &ModelManager::downloadStateChanged, this, &ModelDownloadSource::progressChanged);
}

std::optional<Model> ModelManagerDownloadSource::model(const QString& id) const
{
    return models_ ? models_->anyModel(id) : std::nullopt;
}

double ModelManagerDownloadSource::progress(const QString& id) const
{
    const auto m = model(id);
    // A found model implies a live manager, because model() gives nullopt without one; that is why
    // models_ is used here unchecked.
    return m ? models_->downloadProgress(*m) : 0.0;
}

void ModelManagerDownloadSource::download(const QString& id)
{
    if (const auto m = model(id))
        models_->download(*m);
}

void ModelManagerDownloadSource::cancel(const QString& id)
{
    if (const auto m = model(id))
        models_->cancelDownload(*m);
}

ModelDownloadViewModel::ModelDownloadViewModel(QObject* parent)
    : QObject(parent)
{
}

void ModelDownloadViewModel::setModelManager(ModelManager* manager)
{
    // The source_ test matters for the first call: modelManager_ starts out null, so setting null
    // once still builds a source, one that finds no models. While a source is in place, setting
    // the same manager again does nothing, so a source given through setSource() stays.
    if (modelManager_ == manager && source_)
        return;
    modelManager_ = manager;
    // Destroying the old source also ends its connection to this object. On the first call the
    // pointer is null and the delete does nothing.
    delete ownedSource_;
    ownedSource_ = new ModelManagerDownloadSource(manager, this);
    source_ = ownedSource_;
    connectSource();
}

void ModelDownloadViewModel::setSource(ModelDownloadSource* source)
{
    source_ = source;
    connectSource();
}

void ModelDownloadViewModel::connectSource()
{
    // UniqueConnection keeps one connection when the same source is set twice; otherwise each
    // change would be forwarded twice.
    if (source_)
        connect(source_, &ModelDownloadSource::progressChanged, this, &ModelDownloadViewModel::progressChanged,
                Qt::UniqueConnection);
    // The ID may have been set before there was a source, so the lookup is repeated here.
    model_ = source_ ? source_->model(modelID_) : std::nullopt;
    emit sourceChanged();
    emit modelChanged();
    emit progressChanged();
}

void ModelDownloadViewModel::setModelID(const QString& id)
{
    if (id == modelID_)
        return;
    modelID_ = id;
    model_ = source_ ? source_->model(id) : std::nullopt;
    // Without a source the ID cannot be checked yet, so only a failed lookup in a real source is
    // logged.
    if (!model_ && source_)
        qCWarning(lcModes).noquote() << QStringLiteral("The download view was given an unknown model: ") + id;
    emit modelChanged();
    emit progressChanged();
}

QString ModelDownloadViewModel::modelName() const
{
    return model_ ? model_->name : modelID_;
}

QString ModelDownloadViewModel::modelSize() const
{
    return model_ ? model_->size : QString();
}

QString ModelDownloadViewModel::title() const
{
    return QStringLiteral("Download ") + modelName() + QStringLiteral(" model");
}

QString ModelDownloadViewModel::message() const
{
    return QStringLiteral("Your mode has the ") + modelName()
        + QStringLiteral(
               " model selected but you dont have it downloaded. Hit the download button below to install it.");
}

double ModelDownloadViewModel::progress() const
{
    // An unknown model reads as 0.0, the idle value.
    return source_ && model_ ? source_->progress(modelID_) : 0.0;
}

ModelDownloadViewModel::Face ModelDownloadViewModel::face() const
{
    const double p = progress();
    if (downloadprogress::isDownloaded(p))
        return Face::complete;
    return downloadprogress::isDownloading(p) ? Face::stop : Face::download;
}

QString ModelDownloadViewModel::symbol() const
{
    switch (face()) {
    case Face::complete: return QStringLiteral("checkmark.circle");
    case Face::stop: return QStringLiteral("stop.circle");
    // Shares the return after the switch, which also gives the function a result on every path.
    case Face::download: break;
    }
    return QStringLiteral("arrow.down.circle.fill");
}

void ModelDownloadViewModel::tap()
{
    // An ID the source did not know when it was looked up gets neither a download nor a cancel.
    if (!source_ || !model_)
        return;
    const double p = source_->progress(modelID_);
    if (downloadprogress::isDownloaded(p))
        return;
    if (downloadprogress::isDownloading(p))
        source_->cancel(modelID_);
    else
        source_->download(modelID_);
}
