/*
 * Keeps the custom models in two lists rebuilt from JSON files, while their keys live in a secret
 * store that answers through callbacks. load fills the lists, then asks for the key of each file
 * without one and moves a key still found in a file to the store. save works the other way round:
 * store first, then file, then load. generation_ ties a key read to the load that began it, and
 * pendingKeyReads_ decides when the callers of whenKeysRead may go on.
 */
#include "models/CustomModelStore.h"

#include "core/FileUtilities.h"
#include "core/Logging.h"
#include "models/ModelFiles.h"
#include "settings/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

namespace {

ModelProvider providerFor(const QString& providerID)
{
    if (providerID == QLatin1String("anthropic"))
        return ModelProvider::anthropic();
    if (providerID == QLatin1String("groq"))
        return ModelProvider::groq();
    if (providerID == QLatin1String("openai"))
        return ModelProvider::openai();
    if (providerID == QLatin1String("ollama"))
        return ModelProvider::ollama();
    // An unknown id is treated as OpenAI; completionPathFor falls back to the matching path, so
    // the two must change together.
    return ModelProvider::openai();
}

QString completionPathFor(const QString& providerID)
{
    if (providerID == QLatin1String("anthropic"))
        return QStringLiteral("/v1/messages");
    if (providerID == QLatin1String("groq"))
        return QStringLiteral("/openai/v1/chat/completions");
    // Serves openai, ollama and unknown ids alike.
    return QStringLiteral("/v1/chat/completions");
}

} // namespace

Model customModel(const ModelConfiguration& c)
{
    Model m;
    m.id = c.id;
    m.name = c.name;
    // The type follows from the model id alone: whisper-1 and whisper-large-v3 become voice
    // models, anything else, such as gpt-4o, a language model. A further speech model has to be
    // added here or it lands in the wrong list.
    m.type = (c.modelID == ModelID::whisper1().id || c.modelID == ModelID::whisperLargeV3().id) ? ModelType::voice
                                                                                                : ModelType::language;
    m.language = QStringLiteral("all");
    m.speed = 10;
    m.accuracy = 10;
    m.modelID = c.modelID;
    m.APIKey = c.APIKey;
    m.provider = providerFor(c.providerID);
    // Custom models speak their provider's own format, unlike the built-in cloud entries, where
    // provider and format differ.
    m.format = m.provider;
    m.completionPath = completionPathFor(c.providerID);
    return m;
}

CustomModelStore::CustomModelStore(SecretStore* secrets, QObject* parent)
    : QObject(parent)
    , secrets_(secrets)
{
    if (!secrets_) {
        ownedSecrets_ = std::make_unique<UnavailableSecretStore>();
        secrets_ = ownedSecrets_.get();
    }
    load();
}

CustomModelStore::~CustomModelStore() = default;

std::optional<Model> CustomModelStore::find(const QString& id) const
{
    // Returns a copy, so a key that arrives later does not reach a model found earlier.
    for (const QList<Model>* list : {&languageModels_, &voiceModels_})
        for (const Model& m : *list)
            if (m.id == id)
                return m;
    return std::nullopt;
}

QString CustomModelStore::folderPath() const
{
    return appSubfolderPath(QStringLiteral("models"));
}

void CustomModelStore::setKeychainMessage(const QString& message)
{
    if (keychainMessage_ == message)
        return;
    keychainMessage_ = message;
    emit keychainMessageChanged();
}

void CustomModelStore::load()
{
    // From here on, answers to reads begun by an earlier load count as stale.
    const int generation = ++generation_;
    const QStringList entries = listDirectory(folderPath());
    languageModels_.clear();
    voiceModels_.clear();
    files_.clear();
    for (const QString& path : entries) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCCritical(lcModels).noquote() << QStringLiteral("Could not read model config json file");
            continue;
        }
        const ModelConfiguration configuration = ModelConfiguration::fromJSONText(file.readAll());
        const Model model = customModel(configuration);
        (model.type == ModelType::language ? languageModels_ : voiceModels_).append(model);
        // If two files share an id, both models are listed but the first path is kept.
        if (!files_.contains(model.id))
            files_.insert(model.id, path);
        // Without an id there is no name to file a key under, so the entry stays as read.
        if (model.id.isEmpty())
            continue;
        if (configuration.APIKey.isEmpty())
            fetchKey(model.id, generation);
        else
            moveKeyToKeychain(path, configuration);
    }
    // Listeners get the lists without waiting for the keys; applyKey signals again when a key
    // changes an entry.
    emit modelsChanged();
}

void CustomModelStore::fetchKey(const QString& id, int generation)
{
    // Counted before the read starts, so that even an immediate answer finds itself in the count.
    ++pendingKeyReads_;
    secrets_->readSecret(id, this, [this, id, generation](const SecretStore::Result& result) {
        // The destructor counts the answer on every way out of the callback, the stale one
        // included; an early return can therefore not leave waiters hanging.
        struct Answered {
            CustomModelStore* store;
            ~Answered() { store->keyReadAnswered(); } // after the key was applied
        } answered{this};
        // Stale answers still count. After two quick loads of three keyless models, six reads are
        // pending: the first load's three answers are ignored, yet waiters run only after all six.
        if (generation != generation_)
            return; // the lists were rebuilt meanwhile, with reads of their own
        if (result.status == SecretStore::Status::ok) {
            applyKey(id, result.secret);
        } else if (result.status == SecretStore::Status::unavailable) {
            setKeychainMessage(
                QStringLiteral("The keychain is not available: the API keys of custom models cannot be read. ")
                + result.message);
        } else if (result.status == SecretStore::Status::failed) {
            qCCritical(lcModels).noquote()
                << QStringLiteral("Could not read the API key of a custom model: ") + result.message;
        }
    });
}

void CustomModelStore::keyReadAnswered()
{
    if (pendingKeyReads_ > 0)
        --pendingKeyReads_;
    if (pendingKeyReads_ > 0)
        return;
    // The list is emptied before the calls, so a waiter that registers a new one does not change
    // the vector being walked.
    std::vector<std::function<void()>> waiters;
    waiters.swap(keyWaiters_);
    for (auto& waiter : waiters)
        waiter();
}

void CustomModelStore::whenKeysRead(QObject* context, std::chrono::milliseconds limit, std::function<void()> done)
{
    // With nothing pending, done runs before this method returns.
    if (pendingKeyReads_ == 0) {
        done();
        return;
    }
    // Whichever comes first, the last answer or the limit, runs done; the other does nothing.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    // The timer is tied to context but the waiter list is not, so the guard stops a call after
    // context is gone.
    QPointer<QObject> guard(context);
    auto fire = [once, guard] {
        if (!guard || !*once)
            return;
        // Emptying the shared function before calling it makes the second trigger, or a nested
        // one, find nothing to run.
        auto call = std::exchange(*once, {});
        call();
    };
    keyWaiters_.push_back(fire);
    QTimer::singleShot(limit, context, fire);
}

void CustomModelStore::moveKeyToKeychain(const QString& path, const ModelConfiguration& configuration)
{
    secrets_->writeSecret(
        configuration.id, configuration.APIKey, this, [this, path, configuration](const SecretStore::Result& result) {
            if (result.status != SecretStore::Status::ok) {
                const QString message
                    = QStringLiteral("Could not move the API key of a custom model into the keychain: ")
                    + result.message;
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
            // The answer can come after the user has saved again; a file with another key or id by
            // then is left alone.
            if (stored.APIKey != configuration.APIKey || stored.id != configuration.id)
                return;
            stored.APIKey.clear();
            // If this write fails, the key remains in both places and the next load tries the move
            // again.
            if (const auto error = writeJSON(stored.toJSON(), path))
                qCCritical(lcModels).noquote()
                    << QStringLiteral("Could not remove the API key from a model configuration file: ")
                        + error->message;
        });
}

void CustomModelStore::applyKey(const QString& id, const QString& key)
{
    bool changed = false;
    for (QList<Model>* list : {&languageModels_, &voiceModels_}) {
        for (Model& m : *list) {
            // A missing key compares as an empty one, so an answer that brings nothing new causes
            // no signal.
            if (m.id == id && m.APIKey.value_or(QString()) != key) {
                m.APIKey = key;
                changed = true;
            }
        }
    }
    if (changed)
        emit modelsChanged();
}

void CustomModelStore::save(const ModelConfiguration& configuration, SaveCallback done)
{
    auto finish = [done](const std::optional<QString>& error) {
        if (done)
            done(error);
    };
    // The id becomes both the file name and the name of the secret, so it is checked before either
    // is touched.
    if (!isSafeStoredKey(configuration.id)) {
        const QString message
            = QStringLiteral("Could not save model: the identifier \"%1\" is not valid").arg(configuration.id);
        qCCritical(lcModels).noquote() << message;
        finish(message);
        return;
    }
    const QString path = QDir(folderPath()).filePath(configuration.id + QStringLiteral(".json"));
    auto writeFile = [this, configuration, path, finish] {
        ModelConfiguration stored = configuration;
        stored.APIKey.clear();
        if (const auto error = writeJSON(stored.toJSON(), path)) {
            qCCritical(lcModels).noquote() << QStringLiteral("Could not save model ") + error->message;
            finish(QStringLiteral("Could not save model ") + error->message);
            return;
        }
        // The reload starts a new key read, so when done runs the model is listed but its key may
        // still be on its way; whenKeysRead covers that gap.
        load();
        finish(std::nullopt);
    };
    if (configuration.APIKey.isEmpty()) {
        // The old secret has to go, or the next load would fetch it back for a model whose key was
        // cleared. The file is written whatever the result of the deletion.
        secrets_->deleteSecret(configuration.id, this, [writeFile](const SecretStore::Result&) { writeFile(); });
        return;
    }
    // The key goes first: if the store refuses it, file and lists stay as they were.
    secrets_->writeSecret(
        configuration.id, configuration.APIKey, this, [this, writeFile, finish](const SecretStore::Result& result) {
            if (result.status != SecretStore::Status::ok) {
                const QString message
                    = QStringLiteral("Could not store the API key in the keychain: ") + result.message;
                qCCritical(lcModels).noquote() << message;
                setKeychainMessage(message);
                finish(message); // the key is never written into the file instead
                return;
            }
            writeFile();
        });
}

void CustomModelStore::remove(const Model& model)
{
    // The path it was read from comes first, since a file need not be named after its id. The name
    // save would use is only the fallback.
    QString path = files_.value(model.id);
    if (path.isEmpty() && isSafeStoredKey(model.id))
        path = QDir(folderPath()).filePath(model.id + QStringLiteral(".json"));
    if (!path.isEmpty())
        deleteFile(path);
    if (!model.id.isEmpty())
        secrets_->deleteSecret(model.id, this, {});
    const auto sameID = [&](const Model& m) { return m.id == model.id; };
    // The lists are edited in place, without a reload and its key reads. A read still running for
    // this id then finds no entry to fill.
    languageModels_.removeIf(sameID);
    voiceModels_.removeIf(sameID);
    files_.remove(model.id);
    emit modelsChanged();
}

std::optional<QString> CustomModelStore::apiKey(const QString& providerID) const
{
    // The first match decides, even if its key is empty or not yet read; later entries of the
    // provider are not tried.
    for (const Model& m : languageModels_)
        if (m.provider.id == providerID)
            return m.APIKey;
    return std::nullopt;
}
