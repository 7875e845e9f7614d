/*
 * Joins the built-in catalogue, the downloader and the store of custom cloud models behind one
 * object, and keeps four list models for views in step with them. Requests go down to the
 * downloader or the store; their signals come back here, update the lists first and are then
 * passed on. Built-in and custom models stay in separate lists, so a lookup's result depends on
 * which of them it searches and in what order.
 */
#include "models/ModelManager.h"

#include "models/ModelFiles.h"

#include <QFileInfo>

// The downloader keeps a reference to catalogue_ and searches it in its own constructor, so
// catalogue_ has to be constructed first and outlive it.
ModelManager::ModelManager(SecretStore* secrets, QObject* parent)
    : QObject(parent)
    , downloader_(catalogue_)
    , customModels_(secrets)
{
    // The lists ask for progress at each read, so files found while the downloader was constructed
    // show up although no signal was connected then. The custom lists get no source and read 0.
    const auto progress = [this](const QString& id) { return downloader_.progress(id); };
    voiceList_.setProgressSource(progress);
    languageList_.setProgressSource(progress);
    voiceList_.setModels(catalogue_.voiceModels());
    languageList_.setModels(catalogue_.languageModels());
    customVoiceList_.setModels(customModels_.voiceModels());
    customLanguageList_.setModels(customModels_.languageModels());

    connect(&downloader_, &ModelDownloader::entryChanged, this, [this](const QString& id, bool present, double value) {
        // Both lists are told, since the signal does not say which kind of model it concerns; the
        // one without the id stays silent.
        voiceList_.progressChanged(id);
        languageList_.progressChanged(id);
        emit downloadEntryChanged(id, present, value);
        emit downloadStateChanged();
    });
    connect(&customModels_, &CustomModelStore::modelsChanged, this, [this] {
        // Refill the lists before passing the signal on, so that its listeners find the new rows.
        customVoiceList_.setModels(customModels_.voiceModels());
        customLanguageList_.setModels(customModels_.languageModels());
        emit customModelsChanged();
    });
    connect(&customModels_, &CustomModelStore::keychainMessageChanged, this, &ModelManager::keychainMessageChanged);
}

ModelManager::~ModelManager() = default;

// --- lookups and lists

std::optional<Model> ModelManager::voiceModel(const QString& id) const
{
    // The loop takes addresses, so both accessors must return references to lasting lists.
    // Built-in models come first and win if a custom one has the same id.
    for (const QList<Model>* list : {&voiceModels(), &customVoiceModels()})
        for (const Model& m : *list)
            if (m.id == id)
                return m;
    return std::nullopt;
}

std::optional<Model> ModelManager::languageModel(const QString& id) const
{
    // Two passes over the same list: if a local and a cloud model shared an id, the local one
    // would be returned wherever it stands.
    for (const bool cloud : {false, true}) // local models first, then the cloud ones
        for (const Model& m : languageModels())
            if (m.isCloud() == cloud && m.id == id)
                return m;
    for (const Model& m : customLanguageModels())
        if (m.id == id)
            return m;
    return std::nullopt;
}

std::optional<Model> ModelManager::anyModel(const QString& id) const
{
    // Searches built-in models only. The download, cancel and delete calls that take an id rely on
    // it, so the id of a custom model has no effect there.
    return catalogue_.find(id);
}

std::optional<Model> ModelManager::model(const QString& id) const
{
    if (auto m = catalogue_.find(id))
        return m;
    return customModels_.find(id);
}

Model ModelManager::englishVariant(const Model& model) const
{
    if (model.id == Model::large().id)
        return model;
    // An id "base" looks for "base.en" and falls back to the given model if there is none. An id
    // that already ends in ".en" finds no match either and comes back unchanged.
    return voiceModel(model.id + QStringLiteral(".en")).value_or(model);
}

Model ModelManager::multilingualVariant(const Model& model) const
{
    if (model.id == Model::large().id)
        return model;
    // Cuts the id at the first dot and then at the first dash: "small-q5.en" gives "small-q5",
    // then "small", which is looked up. Without a match the given model is returned.
    const QStringList dotParts = model.id.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // An id that is empty or made of dots alone leaves no parts, and first() must not be called on
    // an empty list.
    if (dotParts.isEmpty())
        return model;
    const QStringList dashParts = dotParts.first().split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (dashParts.isEmpty())
        return model;
    return voiceModel(dashParts.first()).value_or(model);
}

QList<Model> ModelManager::downloadedLocalVoiceModels() const
{
    QList<Model> result;
    for (const Model& m : voiceModels())
        if (!m.isCloud() && isModelDownloaded(m))
            result.append(m);
    return result;
}

QList<Model> ModelManager::downloadedLocalLanguageModels() const
{
    QList<Model> result;
    for (const Model& m : languageModels())
        if (isModelDownloaded(m))
            result.append(m);
    return result;
}

QList<Model> ModelManager::availableVoiceModels(bool includeCloud) const
{
    // The result is ordered: downloaded local models, then cloud ones if wanted, then custom ones,
    // which are added whatever includeCloud says.
    QList<Model> result = downloadedLocalVoiceModels();
    if (includeCloud)
        for (const Model& m : voiceModels())
            if (m.isCloud())
                result.append(m);
    return result + customVoiceModels();
}

QList<Model> ModelManager::availableLanguageModels(bool includeCloud) const
{
    QList<Model> result = downloadedLocalLanguageModels();
    if (includeCloud) {
        for (const Model& m : languageModels())
            if (m.isCloud())
                result.append(m);
        // Custom language models count as cloud models here and follow includeCloud.
        result += customLanguageModels();
    }
    return result;
}

QList<Model> ModelManager::voiceModelsOnDisk() const
{
    QList<Model> result;
    // Reads the folder itself instead of the download state, so the result follows the files' name
    // order, not the catalogue's.
    for (const QString& path : listDirectory(applicationSupportFolderPath())) {
        if (!path.endsWith(QLatin1String(".bin")))
            continue;
        const QString name = QFileInfo(path).fileName();
        for (const Model& m : voiceModels()) {
            if (m.fileName() == name) {
                result.append(m);
                // At most one model per file, even if several entries share a file name.
                break;
            }
        }
    }
    return result;
}

// --- download state

double ModelManager::downloadProgress(const Model& model) const
{
    return downloader_.progress(model.id);
}
bool ModelManager::isModelDownloaded(const Model& model) const
{
    // Answers from the last known state without touching the disk, which keeps it cheap enough for
    // the loops above.
    return downloader_.isPresent(model.id);
}

bool ModelManager::isDownloaded(const Model& model)
{
    // Lists the folder first, so this form notices files that arrived by other means; it may emit
    // change signals and is therefore not const.
    refreshDownloadState();
    return isModelDownloaded(model);
}

void ModelManager::refreshDownloadState()
{
    downloader_.refresh();
}

void ModelManager::download(const Model& model)
{
    downloader_.download(model);
}
void ModelManager::downloadInBackground(const Model& model)
{
    // The true makes the transfer quiet, so failures of the download are logged without an alert.
    downloader_.download(model, true);
}
void ModelManager::cancelDownload(const Model& model)
{
    downloader_.cancel(model);
}
void ModelManager::deleteModelFile(const Model& model)
{
    downloader_.deleteFile(model);
}

void ModelManager::download(const QString& id)
{
    // An unknown id is ignored without a message.
    if (const auto m = anyModel(id))
        download(*m);
}

void ModelManager::cancelDownload(const QString& id)
{
    if (const auto m = anyModel(id))
        cancelDownload(*m);
}

void ModelManager::deleteModelFile(const QString& id)
{
    if (const auto m = anyModel(id))
        deleteModelFile(*m);
}

double ModelManager::downloadProgress(const QString& id) const
{
    return downloader_.progress(id);
}

bool ModelManager::isDownloaded(const QString& id)
{
    refreshDownloadState();
    return downloader_.isPresent(id);
}

// --- custom cloud models

void ModelManager::saveCustomModel(const ModelConfiguration& configuration, SaveCallback done)
{
    customModels_.save(configuration, std::move(done));
}

void ModelManager::deleteCustomModel(const Model& model)
{
    customModels_.remove(model);
}

void ModelManager::deleteCustomModel(const QString& id)
{
    // Looks in the custom store alone, so the id of a built-in model deletes nothing.
    if (const auto m = customModels_.find(id))
        customModels_.remove(*m);
}

std::optional<QString> ModelManager::apiKey(const QString& providerID) const
{
    return customModels_.apiKey(providerID);
}
