/*
 * Holds the inputs of the custom model sheet and moves them through test, then save. A change of
 * provider, model or key puts testState_ back to Untested, so testOrSave() reaches save() only
 * while the last passed test still fits the inputs. Tests, saves and Ollama reads answer through
 * callbacks, which hold a QPointer and do nothing once this object is gone. Key fills go through
 * fillStoredKey() and typed keys through setApiKey(); apiKeyTyped_ tells them apart and keeps a
 * late fill from overwriting the user's text.
 */
#include "ui/models/ModelCreateViewModel.h"

#include "core/Logging.h"
#include "models/ProviderModelLists.h"

#include <QUuid>

// The order of the braced list is the row order of the provider picker. The model rows are filled
// here too, because the default provider is set without its setter.
ModelCreateViewModel::ModelCreateViewModel(QObject* parent)
    : QObject(parent)
{
    QList<ModelIdListModel::Entry> providers;
    for (const IntelligenceProvider& p : {IntelligenceProvider::openai(), IntelligenceProvider::anthropic(),
                                          IntelligenceProvider::groq(), IntelligenceProvider::ollama()})
        providers.append({p.id, p.name});
    providers_.setEntries(providers);
    updateProviderModels();
}

void ModelCreateViewModel::setModelManager(ModelManager* manager)
{
    if (manager_ == manager)
        return;
    // Drops every connection from the old manager to this object, so its later key changes can't
    // refill the field.
    if (manager_)
        manager_->disconnect(this);
    manager_ = manager;
    // Keys arrive from the keychain after the lists: fill the field when they do, unless
    // the user has typed meanwhile.
    if (manager_)
        connect(manager_, &ModelManager::customModelsChanged, this, [this] {
            if (!apiKeyTyped_)
                fillStoredKey();
        });
    emit modelManagerChanged();
}

void ModelCreateViewModel::setModelName(const QString& name)
{
    if (modelName_ == name)
        return;
    modelName_ = name; // the test result stands: the name is not tested
    emit modelNameChanged();
}

void ModelCreateViewModel::setApiKey(const QString& key)
{
    // Set even when the text equals the current key: from here on customModelsChanged leaves the
    // field alone, until shown() or a new provider clears the flag.
    apiKeyTyped_ = true;
    assignApiKey(key);
}

// Shared by typing and filling. It leaves apiKeyTyped_ untouched, and an equal key returns early,
// so refilling the same stored key keeps a passed test.
void ModelCreateViewModel::assignApiKey(const QString& key)
{
    if (apiKey_ == key)
        return;
    apiKey_ = key;
    setTestState(TestState::Untested);
    emit apiKeyChanged();
    emit inputsChanged();
}

// With no manager or no stored key the field is emptied, so a key of the previous provider doesn't
// stay behind.
void ModelCreateViewModel::fillStoredKey()
{
    const std::optional<QString> stored = manager_ ? manager_->apiKey(selectedProviderId_) : std::nullopt;
    assignApiKey(stored.value_or(QString()));
}

void ModelCreateViewModel::setSelectedProviderId(const QString& id)
{
    if (selectedProviderId_ == id)
        return;
    selectedProviderId_ = id;
    setTestState(TestState::Untested);
    // The rows must belong to the new provider before the signals go out, since handlers may read
    // selectedModelIndex, which searches them.
    updateProviderModels();
    emit selectedProviderIdChanged();
    // The old model stays when the new list holds it, else the list's first, else "".
    const QString model = selectedModel().id;
    if (model != selectedModelId_) {
        selectedModelId_ = model;
        emit selectedModelIdChanged();
    }
    // Sent even when the model id stayed: its row in the new list can differ, and the hint depends
    // on the provider.
    emit selectionChanged();
    // What was typed was meant for the old provider, so the new provider's stored key may replace
    // it.
    apiKeyTyped_ = false;
    fillStoredKey();
    emit inputsChanged();
    if (id == IntelligenceProvider::ollama().id)
        readOllamaModels();
}

void ModelCreateViewModel::setSelectedModelId(const QString& id)
{
    if (selectedModelId_ == id)
        return;
    selectedModelId_ = id;
    setTestState(TestState::Untested);
    emit selectedModelIdChanged();
    emit selectionChanged();
    emit inputsChanged();
}

// Call this after each change of selectedProviderId_ or ollamaModels_; the picker rows are a copy
// and don't follow by themselves.
void ModelCreateViewModel::updateProviderModels()
{
    QList<ModelIdListModel::Entry> entries;
    for (const ModelID& m : ::providerModels(selectedProviderId_, ollamaModels_))
        entries.append({m.id, m.name});
    providerModels_.setEntries(entries);
}

int ModelCreateViewModel::selectedProviderIndex() const
{
    return providers_.indexOf(selectedProviderId_);
}
int ModelCreateViewModel::selectedModelIndex() const
{
    return providerModels_.indexOf(selectedModelId_);
}

// Never changes the selection. While the picked id isn't in the list this returns the first model,
// though selectedModelIndex() gives -1; the callers that want that fallback as the selection store
// its id themselves.
ModelID ModelCreateViewModel::selectedModel() const
{
    const QList<ModelID> models = ::providerModels(selectedProviderId_, ollamaModels_);
    for (const ModelID& m : models)
        if (m.id == selectedModelId_)
            return m;
    if (!models.isEmpty())
        return models.first();
    return {QString(), QString(), ModelType::language};
}

bool ModelCreateViewModel::needsAPIKey() const
{
    return selectedProviderId_ != IntelligenceProvider::ollama().id;
}

bool ModelCreateViewModel::isMissingAPIKey() const
{
    return needsAPIKey() && apiKey_.isEmpty();
}

QString ModelCreateViewModel::providerLogo() const
{
    if (selectedProviderId_ == QLatin1String("openai"))
        return QStringLiteral("ProviderLogoOpenAI");
    if (selectedProviderId_ == QLatin1String("anthropic"))
        return QStringLiteral("ProviderLogoAnthropic");
    if (selectedProviderId_ == QLatin1String("groq"))
        return QStringLiteral("ProviderLogoGroq");
    if (selectedProviderId_ == QLatin1String("ollama"))
        return QStringLiteral("ProviderLogoOllama");
    return QStringLiteral("ProviderLogoSayloft");
}

QString ModelCreateViewModel::modelHint() const
{
    if (selectedModelId_ == ModelID::gpt4TurboPreview().id)
        return QStringLiteral("Credit your OpenAI account $5 to use GPT-4");
    if (selectedProviderId_ == IntelligenceProvider::ollama().id)
        return QStringLiteral("Ollama must be running to select a model");
    return {};
}

QString ModelCreateViewModel::primaryButtonTitle() const
{
    return testState_ == TestState::Passed ? QStringLiteral("Save Model") : QStringLiteral("Test Connection");
}

QString ModelCreateViewModel::testResultText() const
{
    switch (testState_) {
    case TestState::Untested: return {};
    case TestState::Passed: return QStringLiteral("Connection successful");
    case TestState::Failed: return QStringLiteral("Connection failed");
    }
    return {};
}

void ModelCreateViewModel::setTestState(TestState state)
{
    if (testState_ == state)
        return;
    testState_ = state;
    emit testStateChanged();
}

void ModelCreateViewModel::setSaveError(const QString& message)
{
    if (saveError_ == message)
        return;
    saveError_ = message;
    emit saveErrorChanged();
}

// Clearing the flag first makes each opening start from the stored key, and lets a key that
// arrives later still fill the field.
void ModelCreateViewModel::shown()
{
    apiKeyTyped_ = false;
    fillStoredKey();
    if (selectedProviderId_ == IntelligenceProvider::ollama().id)
        readOllamaModels();
}

void ModelCreateViewModel::readOllamaModels()
{
    QPointer<ModelCreateViewModel> self(this);
    ollama_.read([self](const OllamaModelReader::Outcome& outcome) {
        if (self)
            self->ollamaModelsArrived(outcome);
    });
}

void ModelCreateViewModel::ollamaModelsArrived(const OllamaModelReader::Outcome& outcome)
{
    // The list is kept whichever provider is selected now, as the user may have moved on during
    // the read. A failed read replaces it too.
    ollamaModels_ = outcome.models;
    if (ollamaNote_ != outcome.problem) {
        ollamaNote_ = outcome.problem;
        emit ollamaNoteChanged();
    }
    updateProviderModels();
    // Ollama chosen before its list arrived: its first model, as when the list was there.
    if (selectedProviderId_ == IntelligenceProvider::ollama().id && selectedModelIndex() < 0) {
        // Reached only when the picked id has no row in the new list; with an empty list the
        // selection becomes "".
        const QString first = selectedModel().id;
        if (first != selectedModelId_) {
            selectedModelId_ = first;
            setTestState(TestState::Untested);
            emit selectedModelIdChanged();
            emit inputsChanged();
        }
    }
    // Sent even if the id is unchanged, because its row may have gone from -1 to a real one when
    // the list arrived.
    emit selectionChanged();
}

void ModelCreateViewModel::testOrSave()
{
    // A second press during a save is ignored, so one sheet can't store the same configuration
    // twice.
    if (isMissingAPIKey() || isSaving_)
        return;
    if (testState_ == TestState::Passed) {
        save();
        return;
    }
    // A snapshot of the inputs travels with the request. Pressing twice starts tests 1 and 2; when
    // 1 answers, testSequence_ is already 2 and its result is dropped, even with equal inputs.
    const RunningTest test{++testSequence_, selectedProviderId_, selectedModelId_, apiKey_};
    QPointer<ModelCreateViewModel> self(this);
    tester_.testConnection(test.providerId, test.apiKey, [self, test](bool passed) {
        if (self)
            self->testResultArrived(test, passed);
    });
}

void ModelCreateViewModel::testResultArrived(const RunningTest& test, bool passed)
{
    // A result stands only for the inputs it tested, and only while no newer test runs.
    if (test.sequence != testSequence_ || test.providerId != selectedProviderId_ || test.modelId != selectedModelId_
        || test.apiKey != apiKey_) {
        qCDebug(lcModels).noquote() << QStringLiteral("A connection test result for changed inputs was dropped");
        return;
    }
    setTestState(passed ? TestState::Passed : TestState::Failed);
}

void ModelCreateViewModel::save()
{
    if (!manager_)
        return;
    // An empty name becomes the display name of the picked model; if the id isn't in the list, the
    // name stays empty.
    if (modelName_.isEmpty()) {
        for (const ModelID& m : ::providerModels(selectedProviderId_, ollamaModels_)) {
            if (m.id == selectedModelId_) {
                setModelName(m.name);
                break;
            }
        }
    }
    ModelConfiguration configuration;
    configuration.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    configuration.name = modelName_;
    // A provider id without a row in the picker is saved as OpenAI's.
    configuration.providerID
        = providers_.indexOf(selectedProviderId_) >= 0 ? selectedProviderId_ : IntelligenceProvider::openai().id;
    configuration.modelID = selectedModelId_;
    configuration.APIKey = apiKey_;
    setSaveError(QString());
    // Set before the call, so the callback's reset comes last even if the manager answers at once.
    isSaving_ = true;
    emit isSavingChanged();
    QPointer<ModelCreateViewModel> self(this);
    manager_->saveCustomModel(configuration, [self](const std::optional<QString>& error) {
        if (!self)
            return;
        self->isSaving_ = false;
        emit self->isSavingChanged();
        if (error) {
            self->setSaveError(*error); // the sheet stays open with its inputs
            return;
        }
        emit self->completed();
    });
}

void ModelCreateViewModel::cancel()
{
    emit cancelled();
}
