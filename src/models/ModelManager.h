#pragma once

#include "models/Model.h"
#include "models/ModelConfiguration.h"
#include "models/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// The one owner of the model lists, the custom cloud models and the download state of
// every local model file. Main thread only; downloads never block the event loop.
class ModelManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList customLanguageModels READ customLanguageModelsVariant NOTIFY customModelsChanged)
    Q_PROPERTY(QVariantList customVoiceModels READ customVoiceModelsVariant NOTIFY customModelsChanged)
    Q_PROPERTY(QVariantMap downloadState READ downloadStateVariant NOTIFY downloadStateChanged)
    Q_PROPERTY(QString keychainMessage READ keychainMessage NOTIFY keychainMessageChanged)
public:
    // secrets: the keychain; none means no keychain is available. Not owned.
    explicit ModelManager(SecretStore* secrets = nullptr, QObject* parent = nullptr);
    ~ModelManager() override;

    const QList<Model>& voiceModels() const { return voiceModels_; }
    const QList<Model>& languageModels() const { return languageModels_; }
    const QList<Model>& allModels() const { return allModels_; }
    const QList<Model>& customLanguageModels() const { return customLanguageModels_; }
    const QList<Model>& customVoiceModels() const { return customVoiceModels_; }
    const QHash<QString, double>& downloadState() const { return downloadState_; }

    // Lookups by id; the first match wins.
    std::optional<Model> voiceModel(const QString& id) const;
    std::optional<Model> languageModel(const QString& id) const;
    std::optional<Model> anyModel(const QString& id) const;

    Model englishVariant(const Model& model) const;
    Model multilingualVariant(const Model& model) const;

    QList<Model> downloadedLocalVoiceModels() const;
    QList<Model> downloadedLocalLanguageModels() const;
    QList<Model> availableVoiceModels(bool includeCloud) const;
    QList<Model> availableLanguageModels(bool includeCloud) const;
    QList<Model> voiceModelsOnDisk() const;
    bool hasDownloadedLocalVoiceModel() const { return !downloadedLocalVoiceModels().isEmpty(); }

    double downloadProgress(const Model& model) const;
    bool isModelDownloaded(const Model& model) const;
    // Rescans the models folder first.
    bool isDownloaded(const Model& model);
    // Marks every catalogue file found in the models folder as present (1.0).
    void refreshDownloadState();

    // Downloads: progress in downloadState (0.01 requested, then the received share,
    // 1.0 once the file is in place; no entry when idle, cancelled or failed).
    void download(const Model& model);
    // A download the program starts itself: a failure is logged, not shown in an alert.
    void downloadInBackground(const Model& model);
    void cancelDownload(const Model& model);
    void deleteModelFile(const Model& model);
    bool isDownloading(const QString& id) const { return downloadTasks_.count(id) > 0; }

    // Custom cloud models.
    QString modelConfigurationFolderURL() const;
    using SaveCallback = std::function<void(const std::optional<QString>& error)>;
    // Stores the key in the keychain, then writes the file with an empty key and
    // reloads the lists. done gets nothing on success, else the message to show.
    void saveCustomModel(const ModelConfiguration& configuration, SaveCallback done = {});
    void deleteCustomModel(const Model& model);
    // The key of the first custom language model of that provider.
    std::optional<QString> apiKey(const QString& providerID) const;
    void loadCustomModels();

    // For views.
    Q_INVOKABLE void download(const QString& id);
    Q_INVOKABLE void cancelDownload(const QString& id);
    Q_INVOKABLE void deleteModelFile(const QString& id);
    Q_INVOKABLE double downloadProgress(const QString& id) const;
    QVariantList customLanguageModelsVariant() const;
    QVariantList customVoiceModelsVariant() const;
    QVariantMap downloadStateVariant() const;
    QString keychainMessage() const { return keychainMessage_; }

signals:
    void customModelsChanged();
    // One signal per change of one entry; the whole map changed as well.
    void downloadStateChanged();
    void downloadEntryChanged(const QString& id, bool present, double value);
    void keychainMessageChanged();

private:
    struct DownloadTask;

    void setState(const QString& id, double value);
    void removeState(const QString& id);
    void startTransfer(const QString& id, const QString& address);
    void finishTransfer(const QString& id);
    void setKeychainMessage(const QString& message);
    void fetchKeyFromKeychain(const QString& id, int generation);
    void moveKeyToKeychain(const QString& id, const QString& path, const ModelConfiguration& configuration, int generation);
    void applyKey(const QString& id, const QString& key);

    QPointer<QNetworkAccessManager> network_;
    SecretStore* secrets_;
    std::unique_ptr<SecretStore> ownedSecrets_;
    QList<Model> voiceModels_;
    QList<Model> languageModels_;
    QList<Model> allModels_;
    QList<Model> customLanguageModels_;
    QList<Model> customVoiceModels_;
    QHash<QString, QString> customModelFiles_; // id -> the file it was read from
    QHash<QString, double> downloadState_;
    std::map<QString, std::unique_ptr<DownloadTask>> downloadTasks_;
    QString keychainMessage_;
    int customGeneration_ = 0;
};
