#pragma once

#include "models/Model.h"
#include "models/ModelConfiguration.h"
#include "models/SecretStore.h"

#include <QHash>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The user's custom cloud models: one configuration file each in the application
// folder's models/ subfolder, their API keys in the keychain. Main thread only.
class CustomModelStore : public QObject {
    Q_OBJECT
public:
    // secrets: the keychain; none means no keychain is available. Not owned.
    explicit CustomModelStore(SecretStore* secrets = nullptr, QObject* parent = nullptr);
    ~CustomModelStore() override;

    const QList<Model>& languageModels() const { return languageModels_; }
    const QList<Model>& voiceModels() const { return voiceModels_; }
    std::optional<Model> find(const QString& id) const;

    QString folderPath() const;
    // Rereads every file; keys arrive from the keychain later (customModelsChanged).
    void load();
    using SaveCallback = std::function<void(const std::optional<QString>& error)>;
    // Stores the key in the keychain, then writes the file with an empty key and
    // reloads the lists. done gets nothing on success, else the message to show.
    void save(const ModelConfiguration& configuration, SaveCallback done = {});
    void remove(const Model& model);
    // The key of that provider's first custom language model; voice models are not asked.
    std::optional<QString> apiKey(const QString& providerID) const;
    QString keychainMessage() const { return keychainMessage_; }
    // done runs on context's thread once every key read asked for so far has been
    // answered (and applied), or after limit at the latest; at once when none is pending.
    void whenKeysRead(QObject* context, std::chrono::milliseconds limit, std::function<void()> done);

signals:
    void modelsChanged();
    void keychainMessageChanged();

private:
    void setKeychainMessage(const QString& message);
    void fetchKey(const QString& id, int generation);
    void moveKeyToKeychain(const QString& path, const ModelConfiguration& configuration);
    void applyKey(const QString& id, const QString& key);
    void keyReadAnswered();

    SecretStore* secrets_;
    std::unique_ptr<SecretStore> ownedSecrets_;
    QList<Model> languageModels_;
    QList<Model> voiceModels_;
    QHash<QString, QString> files_; // id -> the file it was read from
    QString keychainMessage_;
    int generation_ = 0;
    int pendingKeyReads_ = 0;
    std::vector<std::function<void()>> keyWaiters_;
};

// The catalogue form of a stored configuration.
Model customModel(const ModelConfiguration& configuration);
