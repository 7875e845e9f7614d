#pragma once

#include "models/CustomModelStore.h"
#include "models/Model.h"
#include "models/ModelCatalogue.h"
#include "models/ModelConfiguration.h"
#include "models/ModelDownloader.h"
#include "models/ModelListModel.h"
#include "models/SecretStore.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

// The one owner of the model lists, the custom cloud models and the download state of
// every local model file: the façade over the catalogue, the downloader and the
// custom-model store that the rest of the program calls. Main thread only; downloads
// never block the event loop.
class ModelManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(ModelListModel* voiceModelList READ voiceModelList CONSTANT)
    Q_PROPERTY(ModelListModel* languageModelList READ languageModelList CONSTANT)
    Q_PROPERTY(ModelListModel* customVoiceModelList READ customVoiceModelList CONSTANT)
    Q_PROPERTY(ModelListModel* customLanguageModelList READ customLanguageModelList CONSTANT)
    Q_PROPERTY(QString keychainMessage READ keychainMessage NOTIFY keychainMessageChanged)
public:
    // secrets: the keychain; none means no keychain is available. Not owned.
    explicit ModelManager(SecretStore* secrets = nullptr, QObject* parent = nullptr);
    ~ModelManager() override;

    const ModelCatalogue& catalogue() const { return catalogue_; }
    ModelDownloader& downloader() { return downloader_; }
    CustomModelStore& customModelStore() { return customModels_; }

    const QList<Model>& voiceModels() const { return catalogue_.voiceModels(); }
    const QList<Model>& languageModels() const { return catalogue_.languageModels(); }
    const QList<Model>& allModels() const { return catalogue_.allModels(); }
    const QList<Model>& customLanguageModels() const { return customModels_.languageModels(); }
    const QList<Model>& customVoiceModels() const { return customModels_.voiceModels(); }
    const QHash<QString, double>& downloadState() const { return downloader_.state(); }

    // Bindable lists: the catalogue lists carry each model's download progress.
    ModelListModel* voiceModelList() { return &voiceList_; }
    ModelListModel* languageModelList() { return &languageList_; }
    ModelListModel* customVoiceModelList() { return &customVoiceList_; }
    ModelListModel* customLanguageModelList() { return &customLanguageList_; }

    // Lookups by id; the first match wins.
    std::optional<Model> voiceModel(const QString& id) const;
    std::optional<Model> languageModel(const QString& id) const;
    std::optional<Model> anyModel(const QString& id) const;
    // A catalogue or custom model.
    std::optional<Model> model(const QString& id) const;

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
    bool isDownloading(const QString& id) const { return downloader_.isDownloading(id); }
    // Milliseconds without a received byte before a download fails as stalled.
    void setDownloadTimeout(int ms) { downloader_.setTransferTimeout(ms); }

    // Custom cloud models.
    QString modelConfigurationFolderPath() const { return customModels_.folderPath(); }
    using SaveCallback = CustomModelStore::SaveCallback;
    // Stores the key in the keychain, then writes the file with an empty key and
    // reloads the lists. done gets nothing on success, else the message to show.
    void saveCustomModel(const ModelConfiguration& configuration, SaveCallback done = {});
    void deleteCustomModel(const Model& model);
    // The key of the first custom language model of that provider.
    std::optional<QString> apiKey(const QString& providerID) const;
    void loadCustomModels() { customModels_.load(); }
    // done runs on context's thread once the stored keys of the custom models have been
    // read from the keychain; the keychain's own time-out bounds the wait, a lost answer
    // ends it after 12 s.
    void whenKeysRead(QObject* context, std::function<void()> done)
    {
        customModels_.whenKeysRead(context, std::chrono::seconds(12), std::move(done));
    }

    // For views.
    Q_INVOKABLE void download(const QString& id);
    Q_INVOKABLE void cancelDownload(const QString& id);
    Q_INVOKABLE void deleteModelFile(const QString& id);
    Q_INVOKABLE void deleteCustomModel(const QString& id);
    Q_INVOKABLE double downloadProgress(const QString& id) const;
    Q_INVOKABLE bool isDownloaded(const QString& id);
    QString keychainMessage() const { return customModels_.keychainMessage(); }

signals:
    void customModelsChanged();
    // One signal per change of one entry; the whole map changed as well.
    void downloadStateChanged();
    void downloadEntryChanged(const QString& id, bool present, double value);
    void keychainMessageChanged();

private:
    ModelCatalogue catalogue_;
    ModelDownloader downloader_;
    CustomModelStore customModels_;
    ModelListModel voiceList_;
    ModelListModel languageList_;
    ModelListModel customVoiceList_;
    ModelListModel customLanguageList_;
};
