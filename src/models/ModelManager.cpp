#include "models/ModelManager.h"

#include "core/Alerts.h"
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "models/ModelFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <algorithm>

namespace {

constexpr int kRequestTimeoutMs = 60'000;

// Progress shown while a transfer runs: positive, and below 1.0, which means "present".
double transferProgress(qint64 received, qint64 total)
{
    if (total <= 0)
        return 0.01;
    return std::clamp(double(received) / double(total), 0.01, 0.999);
}

bool isSuccessStatus(int status) { return status >= 200 && status < 300; }

int httpStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

ModelProvider providerFor(const QString& providerID)
{
    if (providerID == QLatin1String("anthropic")) return ModelProvider::anthropic();
    if (providerID == QLatin1String("groq")) return ModelProvider::groq();
    if (providerID == QLatin1String("openai")) return ModelProvider::openai();
    if (providerID == QLatin1String("ollama")) return ModelProvider::ollama();
    return ModelProvider::openai();
}

QString completionPathFor(const QString& providerID)
{
    if (providerID == QLatin1String("anthropic")) return QStringLiteral("/v1/messages");
    if (providerID == QLatin1String("groq")) return QStringLiteral("/openai/v1/chat/completions");
    return QStringLiteral("/v1/chat/completions");
}

Model customModel(const ModelConfiguration& c)
{
    Model m;
    m.id = c.id;
    m.name = c.name;
    m.type = (c.modelID == ModelID::whisper1().id || c.modelID == ModelID::whisperLargeV3().id) ? ModelType::voice
                                                                                              : ModelType::language;
    m.language = QStringLiteral("all");
    m.speed = 10;
    m.accuracy = 10;
    m.modelID = c.modelID;
    m.APIKey = c.APIKey;
    m.provider = providerFor(c.providerID);
    m.format = m.provider;
    m.completionPath = completionPathFor(c.providerID);
    return m;
}

QVariantList toVariants(const QList<Model>& models)
{
    QVariantList list;
    for (const Model& m : models)
        list.append(m.toVariantMap());
    return list;
}

} // namespace

struct ModelManager::DownloadTask {
    Model model;
    QPointer<QNetworkReply> probe;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> file;
    qint64 expected = -1; // Content-Length of the answer, -1 when none was sent
    qint64 received = 0;
    bool cancelled = false;
    bool writeFailed = false;
    QString writeError;
    bool quiet = false; // started by the program itself: failures are logged, not shown
};

ModelManager::ModelManager(SecretStore* secrets, QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), secrets_(secrets)
{
    if (!secrets_) {
        ownedSecrets_ = std::make_unique<UnavailableSecretStore>();
        secrets_ = ownedSecrets_.get();
    }
    voiceModels_ = cloudVoiceModels() + localVoiceModels();
    languageModels_ = cloudLanguageModels() + localLanguageModels();
    allModels_ = voiceModels_ + languageModels_ + QList<Model>{Model::vadV1(), Model::segV1(), Model::embV1()};
    refreshDownloadState();
    loadCustomModels();
}

ModelManager::~ModelManager()
{
    for (auto& [id, task] : downloadTasks_) {
        for (QNetworkReply* reply : {task->probe.data(), task->reply.data()}) {
            if (reply) {
                reply->disconnect(this);
                reply->abort();
            }
        }
    }
    downloadTasks_.clear(); // unsaved files are discarded
}

// --- lookups and lists

std::optional<Model> ModelManager::voiceModel(const QString& id) const
{
    for (const QList<Model>* list : {&voiceModels_, &customVoiceModels_})
        for (const Model& m : *list)
            if (m.id == id)
                return m;
    return std::nullopt;
}

std::optional<Model> ModelManager::languageModel(const QString& id) const
{
    for (const bool cloud : {false, true}) // local models first, then the cloud ones
        for (const Model& m : languageModels_)
            if (m.isCloud() == cloud && m.id == id)
                return m;
    for (const Model& m : customLanguageModels_)
        if (m.id == id)
            return m;
    return std::nullopt;
}

std::optional<Model> ModelManager::anyModel(const QString& id) const
{
    for (const Model& m : allModels_)
        if (m.id == id)
            return m;
    return std::nullopt;
}

Model ModelManager::englishVariant(const Model& model) const
{
    if (model.id == Model::large().id)
        return model;
    return voiceModel(model.id + QStringLiteral(".en")).value_or(model);
}

Model ModelManager::multilingualVariant(const Model& model) const
{
    if (model.id == Model::large().id)
        return model;
    const QStringList dotParts = model.id.split(QLatin1Char('.'), Qt::SkipEmptyParts);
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
    for (const Model& m : voiceModels_)
        if (!m.isCloud() && isModelDownloaded(m))
            result.append(m);
    return result;
}

QList<Model> ModelManager::downloadedLocalLanguageModels() const
{
    QList<Model> result;
    for (const Model& m : languageModels_)
        if (isModelDownloaded(m))
            result.append(m);
    return result;
}

QList<Model> ModelManager::availableVoiceModels(bool includeCloud) const
{
    QList<Model> result = downloadedLocalVoiceModels();
    if (includeCloud)
        for (const Model& m : voiceModels_)
            if (m.isCloud())
                result.append(m);
    return result + customVoiceModels_;
}

QList<Model> ModelManager::availableLanguageModels(bool includeCloud) const
{
    QList<Model> result = downloadedLocalLanguageModels();
    if (includeCloud) {
        for (const Model& m : languageModels_)
            if (m.isCloud())
                result.append(m);
        result += customLanguageModels_;
    }
    return result;
}

QList<Model> ModelManager::voiceModelsOnDisk() const
{
    QList<Model> result;
    for (const QString& path : listDirectory(applicationSupportFolderURL())) {
        if (!path.endsWith(QLatin1String(".bin")))
            continue;
        const QString name = QFileInfo(path).fileName();
        for (const Model& m : voiceModels_) {
            if (m.fileName() == name) {
                result.append(m);
                break;
            }
        }
    }
    return result;
}

// --- download state

double ModelManager::downloadProgress(const Model& model) const
{
    return downloadState_.value(model.id, 0.0);
}

bool ModelManager::isModelDownloaded(const Model& model) const
{
    const auto it = downloadState_.constFind(model.id);
    return it != downloadState_.cend() && *it == 1.0;
}

bool ModelManager::isDownloaded(const Model& model)
{
    refreshDownloadState();
    return isModelDownloaded(model);
}

void ModelManager::refreshDownloadState()
{
    for (const QString& path : listDirectory(applicationSupportFolderURL())) {
        if (!path.endsWith(QLatin1String(".bin")) && !path.endsWith(QLatin1String(".gguf")))
            continue;
        const QString name = QFileInfo(path).fileName();
        for (const Model& m : allModels_) {
            if (m.fileName() == name) {
                if (!isDownloading(m.id))
                    setState(m.id, 1.0);
                break;
            }
        }
    }
}

void ModelManager::setState(const QString& id, double value)
{
    const auto it = downloadState_.constFind(id);
    if (it != downloadState_.cend() && *it == value)
        return;
    downloadState_.insert(id, value);
    emit downloadEntryChanged(id, true, value);
    emit downloadStateChanged();
}

void ModelManager::removeState(const QString& id)
{
    if (downloadState_.remove(id) == 0)
        return;
    emit downloadEntryChanged(id, false, 0.0);
    emit downloadStateChanged();
}

// --- downloads

void ModelManager::downloadInBackground(const Model& model)
{
    download(model);
    const auto it = downloadTasks_.find(model.id);
    if (it != downloadTasks_.end())
        it->second->quiet = true;
}

void ModelManager::download(const Model& model)
{
    if (downloadProgress(model) > 0) {
        qCDebug(lcModels).noquote() << QStringLiteral("Already downloading ") + model.name;
        return;
    }
    setState(model.id, 0.01);
    if (QFileInfo::exists(model.localPath())) {
        qCDebug(lcModels).noquote() << QStringLiteral("Already downloaded ") + model.name;
        setState(model.id, 1.0);
        return;
    }
    const QUrl fallback(model.fallbackDownloadURL());
    if (!fallback.isValid() || fallback.scheme().isEmpty()) {
        qCCritical(lcModels).noquote() << QStringLiteral("Invalid download address for model ") + model.id;
        removeState(model.id);
        return;
    }
    auto task = std::make_unique<DownloadTask>();
    task->model = model;
    DownloadTask* raw = task.get();
    downloadTasks_[model.id] = std::move(task);

    const QUrl preferred = model.hostURL ? QUrl(*model.hostURL) : QUrl();
    if (!preferred.isValid() || preferred.scheme().isEmpty()) {
        startTransfer(model.id, fallback.toString());
        return;
    }
    // Probe the preferred address first; the makers' host serves every file.
    QNetworkRequest request(preferred);
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply* probe = network_->head(request);
    raw->probe = probe;
    const QString id = model.id;
    connect(probe, &QNetworkReply::finished, this, [this, id, probe, preferred, fallback] {
        probe->deleteLater();
        const auto it = downloadTasks_.find(id);
        if (it == downloadTasks_.end() || it->second->probe != probe)
            return;
        it->second->probe = nullptr;
        if (it->second->cancelled) {
            finishTransfer(id);
            return;
        }
        if (probe->error() == QNetworkReply::NoError && httpStatus(probe) == 200) {
            startTransfer(id, preferred.toString());
            return;
        }
        const QString why = probe->error() != QNetworkReply::NoError ? probe->errorString()
            : httpStatus(probe) != 0 ? QStringLiteral("HTTP status %1").arg(httpStatus(probe))
                                      : QStringLiteral("Unknown error");
        qCInfo(lcModels).noquote() << QStringLiteral("Error or file not found: ") + why;
        startTransfer(id, fallback.toString());
    });
}

void ModelManager::startTransfer(const QString& id, const QString& address)
{
    const auto it = downloadTasks_.find(id);
    if (it == downloadTasks_.end())
        return;
    DownloadTask* task = it->second.get();
    task->file = std::make_unique<QSaveFile>(task->model.localPath());
    if (!task->file->open(QIODevice::WriteOnly)) {
        task->writeFailed = true;
        task->writeError = task->file->errorString();
        finishTransfer(id);
        return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Accept-Encoding", "identity"); // the length announced is the file's
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    task->reply = reply;

    auto drain = [task, reply] {
        if (!reply->isOpen())
            return; // aborted
        const QByteArray data = reply->readAll();
        if (task->writeFailed || !isSuccessStatus(httpStatus(reply)))
            return; // an error page is never written into the model file
        task->received += data.size();
        if (task->file->write(data) != data.size()) {
            task->writeFailed = true;
            task->writeError = task->file->errorString();
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [task, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        task->expected = length.isValid() ? length.toLongLong() : -1;
    });
    connect(reply, &QIODevice::readyRead, this, drain);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, id, task, reply](qint64 received, qint64 total) {
        if (isSuccessStatus(httpStatus(reply)) && !task->cancelled)
            setState(id, transferProgress(received, total));
    });
    connect(reply, &QNetworkReply::finished, this, [this, id, drain] {
        drain();
        finishTransfer(id);
    });
}

void ModelManager::finishTransfer(const QString& id)
{
    const auto it = downloadTasks_.find(id);
    if (it == downloadTasks_.end())
        return;
    std::unique_ptr<DownloadTask> task = std::move(it->second);
    downloadTasks_.erase(it);
    QNetworkReply* reply = task->reply;
    if (reply)
        reply->deleteLater();
    const QString title = QStringLiteral("Error downloading ") + task->model.displayName() + QStringLiteral(" model");
    const bool quiet = task->quiet;
    auto showFailure = [quiet, title](const QString& message) {
        if (quiet)
            qCCritical(lcModels).noquote() << title + QStringLiteral(": ") + message;
        else
            showErrorAlert(title, message);
    };

    bool success = false;
    if (task->writeFailed) {
        const QString message = QStringLiteral("Error saving file: ") + task->writeError;
        qCCritical(lcModels).noquote() << message;
        showFailure(task->writeError);
    } else if (task->cancelled || (reply && reply->error() == QNetworkReply::OperationCanceledError)) {
        qCInfo(lcModels).noquote() << QStringLiteral("Cancelled");
    } else if (!reply) {
        qCCritical(lcModels).noquote() << QStringLiteral("Download of ") + task->model.id + QStringLiteral(" ended without a transfer");
    } else if (reply->error() != QNetworkReply::NoError) {
        showFailure(reply->errorString());
    } else if (!isSuccessStatus(httpStatus(reply))) {
        showFailure(QStringLiteral("The server answered with status %1.").arg(httpStatus(reply)));
    } else if (task->expected >= 0 && task->received != task->expected) {
        showFailure(QStringLiteral("The download ended after %1 of %2 bytes.")
                                  .arg(task->received)
                                  .arg(task->expected));
    } else if (!task->file->commit()) {
        const QString message = QStringLiteral("Error saving file: ") + task->file->errorString();
        task->file.reset();
        deleteModelFile(task->model);
        qCCritical(lcModels).noquote() << message;
    } else {
        success = true;
    }
    if (task->file)
        task->file->cancelWriting(); // no effect after a commit
    task->file.reset();

    if (success) {
        setState(id, 1.0);
        emit Notifications::hub().modelDownloadComplete();
    } else {
        removeState(id);
    }
    refreshDownloadState();
}

void ModelManager::cancelDownload(const Model& model)
{
    const auto it = downloadTasks_.find(model.id);
    if (it == downloadTasks_.end() || downloadState_.value(model.id, 0.0) == 1.0)
        return;
    DownloadTask* task = it->second.get();
    task->cancelled = true;
    // abort() may finish the task at once; nothing below touches it.
    if (QNetworkReply* probe = task->probe)
        probe->abort();
    else if (QNetworkReply* reply = task->reply)
        reply->abort();
}

void ModelManager::deleteModelFile(const Model& model)
{
    deleteFile(model.localPath());
    removeState(model.id);
}

void ModelManager::download(const QString& id)
{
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
    return downloadState_.value(id, 0.0);
}

QVariantList ModelManager::customLanguageModelsVariant() const { return toVariants(customLanguageModels_); }
QVariantList ModelManager::customVoiceModelsVariant() const { return toVariants(customVoiceModels_); }

QVariantMap ModelManager::downloadStateVariant() const
{
    QVariantMap map;
    for (auto it = downloadState_.cbegin(); it != downloadState_.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// --- custom cloud models

QString ModelManager::modelConfigurationFolderURL() const
{
    return appSubfolderPath(QStringLiteral("models"));
}

void ModelManager::setKeychainMessage(const QString& message)
{
    if (keychainMessage_ == message)
        return;
    keychainMessage_ = message;
    emit keychainMessageChanged();
}

void ModelManager::loadCustomModels()
{
    const int generation = ++customGeneration_;
    const QStringList entries = listDirectory(modelConfigurationFolderURL());
    customLanguageModels_.clear();
    customVoiceModels_.clear();
    customModelFiles_.clear();
    for (const QString& path : entries) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCCritical(lcModels).noquote() << QStringLiteral("Could not read model config json file");
            continue;
        }
        const ModelConfiguration configuration = ModelConfiguration::fromJSONText(file.readAll());
        const Model model = customModel(configuration);
        (model.type == ModelType::language ? customLanguageModels_ : customVoiceModels_).append(model);
        if (!customModelFiles_.contains(model.id))
            customModelFiles_.insert(model.id, path);
        if (model.id.isEmpty())
            continue;
        if (configuration.APIKey.isEmpty())
            fetchKeyFromKeychain(model.id, generation);
        else
            moveKeyToKeychain(model.id, path, configuration, generation);
    }
    emit customModelsChanged();
}

void ModelManager::fetchKeyFromKeychain(const QString& id, int generation)
{
    secrets_->readSecret(id, this, [this, id, generation](const SecretStore::Result& result) {
        if (generation != customGeneration_)
            return; // the lists were rebuilt meanwhile, with reads of their own
        if (result.status == SecretStore::Status::ok) {
            applyKey(id, result.secret);
        } else if (result.status == SecretStore::Status::unavailable) {
            setKeychainMessage(QStringLiteral("The keychain is not available: the API keys of custom models cannot be read. ")
                               + result.message);
        } else if (result.status == SecretStore::Status::failed) {
            qCCritical(lcModels).noquote() << QStringLiteral("Could not read the API key of a custom model: ") + result.message;
        }
    });
}

void ModelManager::moveKeyToKeychain(const QString& id, const QString& path, const ModelConfiguration& configuration,
                                     int generation)
{
    Q_UNUSED(generation);
    secrets_->writeSecret(id, configuration.APIKey, this, [this, path, configuration](const SecretStore::Result& result) {
        if (result.status != SecretStore::Status::ok) {
            const QString message =
                QStringLiteral("Could not move the API key of a custom model into the keychain: ") + result.message;
            qCCritical(lcModels).noquote() << message;
            setKeychainMessage(message);
            return; // the file keeps the key: it is not lost
        }
        // Blank the key in the file only if the file still holds it.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        ModelConfiguration stored = ModelConfiguration::fromJSONText(file.readAll());
        file.close();
        if (stored.APIKey != configuration.APIKey || stored.id != configuration.id)
            return;
        stored.APIKey.clear();
        if (const auto error = writeJSON(stored.toJSON(), path))
            qCCritical(lcModels).noquote() << QStringLiteral("Could not remove the API key from a model configuration file: ") + error->message;
    });
}

void ModelManager::applyKey(const QString& id, const QString& key)
{
    bool changed = false;
    for (QList<Model>* list : {&customLanguageModels_, &customVoiceModels_}) {
        for (Model& m : *list) {
            if (m.id == id && m.APIKey.value_or(QString()) != key) {
                m.APIKey = key;
                changed = true;
            }
        }
    }
    if (changed)
        emit customModelsChanged();
}

void ModelManager::saveCustomModel(const ModelConfiguration& configuration, SaveCallback done)
{
    auto finish = [done](const std::optional<QString>& error) {
        if (done)
            done(error);
    };
    if (!isSafeStoredKey(configuration.id)) {
        const QString message = QStringLiteral("Could not save model: the identifier \"%1\" is not valid").arg(configuration.id);
        qCCritical(lcModels).noquote() << message;
        finish(message);
        return;
    }
    const QString path = QDir(modelConfigurationFolderURL()).filePath(configuration.id + QStringLiteral(".json"));
    auto writeFile = [this, configuration, path, finish] {
        ModelConfiguration stored = configuration;
        stored.APIKey.clear();
        if (const auto error = writeJSON(stored.toJSON(), path)) {
            qCCritical(lcModels).noquote() << QStringLiteral("Could not save model ") + error->message;
            finish(QStringLiteral("Could not save model ") + error->message);
            return;
        }
        loadCustomModels();
        finish(std::nullopt);
    };
    if (configuration.APIKey.isEmpty()) {
        secrets_->deleteSecret(configuration.id, this, [writeFile](const SecretStore::Result&) { writeFile(); });
        return;
    }
    secrets_->writeSecret(configuration.id, configuration.APIKey, this,
                          [this, writeFile, finish](const SecretStore::Result& result) {
                              if (result.status != SecretStore::Status::ok) {
                                  const QString message =
                                      QStringLiteral("Could not store the API key in the keychain: ") + result.message;
                                  qCCritical(lcModels).noquote() << message;
                                  setKeychainMessage(message);
                                  finish(message); // the key is never written into the file instead
                                  return;
                              }
                              writeFile();
                          });
}

void ModelManager::deleteCustomModel(const Model& model)
{
    QString path = customModelFiles_.value(model.id);
    if (path.isEmpty() && isSafeStoredKey(model.id))
        path = QDir(modelConfigurationFolderURL()).filePath(model.id + QStringLiteral(".json"));
    if (!path.isEmpty())
        deleteFile(path);
    if (!model.id.isEmpty())
        secrets_->deleteSecret(model.id, this, {});
    const auto sameID = [&](const Model& m) { return m.id == model.id; };
    customLanguageModels_.removeIf(sameID);
    customVoiceModels_.removeIf(sameID);
    customModelFiles_.remove(model.id);
    emit customModelsChanged();
}

std::optional<QString> ModelManager::apiKey(const QString& providerID) const
{
    for (const Model& m : customLanguageModels_)
        if (m.provider.id == providerID)
            return m.APIKey;
    return std::nullopt;
}
