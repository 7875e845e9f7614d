#pragma once

#include "models/ConnectionTester.h"
#include "models/ModelManager.h"
#include "ui/models/ModelIdListModel.h"
#include "ui/models/OllamaModelReader.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The custom model sheet's state, derived values and change handlers. A connection test
// must pass for the exact provider, model and key before the same button saves them.
class ModelCreateViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY modelManagerChanged)
    Q_PROPERTY(QString modelName READ modelName WRITE setModelName NOTIFY modelNameChanged)
    // Written by QML only for what the user types; the sheet's own fills go around it.
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(
        QString selectedProviderId READ selectedProviderId WRITE setSelectedProviderId NOTIFY selectedProviderIdChanged)
    Q_PROPERTY(QString selectedModelId READ selectedModelId WRITE setSelectedModelId NOTIFY selectedModelIdChanged)
    Q_PROPERTY(TestState testState READ testState NOTIFY testStateChanged)
    Q_PROPERTY(ModelIdListModel* availableProviders READ availableProviders CONSTANT)
    Q_PROPERTY(ModelIdListModel* providerModels READ providerModels CONSTANT)
    Q_PROPERTY(int selectedProviderIndex READ selectedProviderIndex NOTIFY selectedProviderIdChanged)
    Q_PROPERTY(int selectedModelIndex READ selectedModelIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedModelName READ selectedModelName NOTIFY selectionChanged)
    Q_PROPERTY(bool needsAPIKey READ needsAPIKey NOTIFY selectedProviderIdChanged)
    Q_PROPERTY(bool isMissingAPIKey READ isMissingAPIKey NOTIFY inputsChanged)
    Q_PROPERTY(QString providerLogo READ providerLogo NOTIFY selectedProviderIdChanged)
    Q_PROPERTY(QString modelHint READ modelHint NOTIFY selectionChanged)
    // Why the Ollama list is empty when its server could not be read; "" otherwise.
    Q_PROPERTY(QString ollamaNote READ ollamaNote NOTIFY ollamaNoteChanged)
    Q_PROPERTY(QString primaryButtonTitle READ primaryButtonTitle NOTIFY testStateChanged)
    Q_PROPERTY(QString testResultText READ testResultText NOTIFY testStateChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
public:
    enum class TestState { Untested, Passed, Failed };
    Q_ENUM(TestState)

    explicit ModelCreateViewModel(QObject* parent = nullptr);

    ModelManager* modelManager() const { return manager_; }
    void setModelManager(ModelManager* manager);
    QString modelName() const { return modelName_; }
    void setModelName(const QString& name);
    QString apiKey() const { return apiKey_; }
    void setApiKey(const QString& key);
    QString selectedProviderId() const { return selectedProviderId_; }
    void setSelectedProviderId(const QString& id);
    QString selectedModelId() const { return selectedModelId_; }
    void setSelectedModelId(const QString& id);
    TestState testState() const { return testState_; }
    ModelIdListModel* availableProviders() { return &providers_; }
    ModelIdListModel* providerModels() { return &providerModels_; }
    QList<ModelID> ollamaModels() const { return ollamaModels_; }

    int selectedProviderIndex() const;
    int selectedModelIndex() const;
    // The picked model, else the list's first, else an empty entry.
    ModelID selectedModel() const;
    QString selectedModelName() const { return selectedModel().name; }
    bool needsAPIKey() const;
    bool isMissingAPIKey() const;
    QString providerLogo() const;
    QString modelHint() const;
    QString ollamaNote() const { return ollamaNote_; }
    QString primaryButtonTitle() const;
    QString testResultText() const;
    QString saveError() const { return saveError_; }
    bool isSaving() const { return isSaving_; }

    // The sheet appeared: fills in the stored key (and reads the Ollama list when Ollama is
    // the provider; choosing Ollama reads it too).
    Q_INVOKABLE void shown();
    // Tests the inputs, or saves them once a test of these very inputs passed.
    Q_INVOKABLE void testOrSave();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void selectProviderAt(int row) { setSelectedProviderId(providers_.idAt(row)); }
    Q_INVOKABLE void selectModelAt(int row) { setSelectedModelId(providerModels_.idAt(row)); }

signals:
    void modelManagerChanged();
    void modelNameChanged();
    void apiKeyChanged();
    void selectedProviderIdChanged();
    void selectedModelIdChanged();
    void selectionChanged();
    void inputsChanged();
    void testStateChanged();
    void saveErrorChanged();
    void isSavingChanged();
    void ollamaNoteChanged();
    // After a successful save only.
    void completed();
    void cancelled();

private:
    struct RunningTest {
        int sequence = 0;
        QString providerId;
        QString modelId;
        QString apiKey;
    };

    void assignApiKey(const QString& key);
    void fillStoredKey();
    void setTestState(TestState state);
    void setSaveError(const QString& message);
    void updateProviderModels();
    void readOllamaModels();
    void ollamaModelsArrived(const OllamaModelReader::Outcome& outcome);
    void testResultArrived(const RunningTest& test, bool passed);
    void save();

    QPointer<ModelManager> manager_;
    ConnectionTester tester_;
    OllamaModelReader ollama_;
    ModelIdListModel providers_;
    ModelIdListModel providerModels_;
    QList<ModelID> ollamaModels_;
    QString ollamaNote_;
    QString modelName_;
    QString apiKey_;
    bool apiKeyTyped_ = false;
    QString selectedProviderId_ = QStringLiteral("openai");
    QString selectedModelId_ = QStringLiteral("gpt-4o-mini-2024-07-18");
    TestState testState_ = TestState::Untested;
    int testSequence_ = 0;
    QString saveError_;
    bool isSaving_ = false;
};
