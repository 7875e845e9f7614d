// The models pane's view models: the custom model sheet against fake provider peers on
// 127.0.0.1, the pane's catalogue lists and the cards' states.
#include "FakeHttpServer.h"
#include "ModelTestSupport.h"
#include "models/ModelManager.h"
#include "settings/UserDefaults.h"
#include "ui/models/ModelCards.h"
#include "ui/models/ModelCreateViewModel.h"
#include "ui/models/ModelsViewModel.h"
#include "ui/models/OllamaModelReader.h"

#include <QAbstractProxyModel>
#include <QJsonDocument>
#include <QTcpServer>
#include "core/Logging.h"
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using TestState = ModelCreateViewModel::TestState;

namespace {

// A models folder, an application folder with custom model files, a keychain, and one
// fake peer per provider as the providers' hosts.
class SheetFixture : public ::testing::Test {
protected:
    // The manager is not made here but in open(), so that a test can first store models or replace
    // a route. Each provider has its own peer, which lets tests count requests per provider.
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folders = std::make_unique<ModelFolders>();
        configFolder = QDir(folders->appFolder()).filePath("models");
        QDir().mkpath(configFolder);
        UserDefaults& d = UserDefaults::current();
        d.setValue(SettingsKey::openAIHost, openai.baseURL());
        d.setValue(SettingsKey::groqHost, groq.baseURL());
        d.setValue(SettingsKey::anthropicHost, anthropic.baseURL());
        d.setValue(SettingsKey::ollamaHost, ollama.baseURL());
        openai.route("GET", "/v1/models", {200, {}, "{}"});
        groq.route("GET", "/openai/v1/models", {200, {}, "{}"});
        // These routes are the requests a connection test sends. Anthropic is tested with a posted
        // message, OpenAI and Groq by reading their model lists; an empty object with status 200
        // is enough to pass.
        anthropic.route("POST", "/v1/messages", {200, {}, "{}"});
        ollama.route("GET", "/api/tags", {200, {}, R"({"models":[{"name":"llama3:8b"},{"name":"mistral"}]})"});
    }
    void TearDown() override
    {
        // The sheet goes first because it was given a plain pointer to the manager, and the
        // manager goes before the folders it works in.
        sheet.reset();
        manager.reset();
        folders.reset();
        testsupport::resetUserDefaults();
    }
    // Writes what a saved model leaves behind: a file named after the id with an empty APIKey, and
    // the key itself in the keychain under the same id. Call it before open(), since the manager
    // reads the files when it is made.
    void storeCustomModel(const QString& id, const QString& provider, const QString& modelID, const QString& key)
    {
        QFile file(QDir(configFolder).filePath(id + ".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(
                QJsonObject{{"id", id}, {"name", id}, {"providerID", provider}, {"modelID", modelID}, {"APIKey", ""}})
                .toJson());
        keychain.setSecret(id, key);
    }
    // The manager, and a shown sheet whose Ollama list has arrived.
    void open()
    {
        manager = std::make_unique<ModelManager>(&keychain);
        sheet = std::make_unique<ModelCreateViewModel>();
        sheet->setModelManager(manager.get());
        sheet->shown();
        // The sheet starts on OpenAI, whose list is there at once without a request to any server.
        ASSERT_GT(sheet->providerModels()->count(), 0);
        // Stored keys arrive through the event loop, so the sheet's apiKey can be relied on only
        // after this pause.
        testsupport::spin(50ms); // keychain answers
    }
    // True means that the test ended, not that it passed: a Failed state counts as well, so
    // callers check testState() afterwards. False means that no request or no result came in time.
    bool runTest()
    {
        // Counted over all four peers, so the helper works for whichever provider is selected. The
        // comparison also keeps a state left by an earlier test from passing as a new result: with
        // 2 requests before, a third has to arrive.
        const int before = int(openai.requests().size() + groq.requests().size() + anthropic.requests().size()
                               + ollama.requests().size());
        sheet->testOrSave();
        return testsupport::waitFor([&] {
            const int now = int(openai.requests().size() + groq.requests().size() + anthropic.requests().size()
                                + ollama.requests().size());
            return now > before && sheet->testState() != TestState::Untested;
        });
    }
    // Saves after a passed test; true once the sheet reports completion.
    bool testAndSave()
    {
        if (!runTest() || sheet->testState() != TestState::Passed)
            return false;
        // The spy is set up before the call so that no signal is missed. The same method now
        // saves, because the state is Passed.
        QSignalSpy completed(sheet.get(), &ModelCreateViewModel::completed);
        sheet->testOrSave();
        // A save error ends the wait too, so a failed save returns false at once and does not use
        // up the whole timeout.
        return testsupport::waitFor([&] { return completed.count() == 1 || !sheet->saveError().isEmpty(); })
            && completed.count() == 1;
    }
    // Gives the first file whose name is not in known. With no such file the object is empty, its
    // values read as empty strings, and the caller's comparisons fail.
    QJsonObject onlyStoredFileExcept(const QStringList& known)
    {
        for (const QString& name : QDir(configFolder).entryList(QDir::Files))
            if (!known.contains(name)) {
                QFile file(QDir(configFolder).filePath(name));
                file.open(QIODevice::ReadOnly);
                return QJsonDocument::fromJson(file.readAll()).object();
            }
        return {};
    }

    FakeHttpServer openai, groq, anthropic, ollama;
    std::unique_ptr<ModelFolders> folders;
    QString configFolder;
    // Declared before the manager, which gets its address, so the keychain is destroyed after it.
    MemorySecretStore keychain;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<ModelCreateViewModel> sheet;
};

} // namespace

TEST_F(SheetFixture, FreshSheetFillsTheStoredOpenAIKey)
{
    storeCustomModel("mine", "openai", "gpt-4o", "sk-stored");
    open();
    EXPECT_EQ(sheet->selectedProviderId(), "openai");
    // Only the key is taken from the stored model. The selection is the first entry of the
    // provider's list, not the stored gpt-4o.
    EXPECT_EQ(sheet->selectedModelId(), "gpt-4o-mini-2024-07-18");
    EXPECT_EQ(sheet->selectedModelName(), "GPT-4o-mini");
    EXPECT_EQ(sheet->providerLogo(), "ProviderLogoOpenAI");
    EXPECT_EQ(sheet->selectedProviderIndex(), 0);
    EXPECT_EQ(sheet->selectedModelIndex(), 0);
    EXPECT_EQ(sheet->apiKey(), "sk-stored");
    EXPECT_FALSE(sheet->isMissingAPIKey());
    EXPECT_EQ(sheet->testState(), TestState::Untested);
    EXPECT_EQ(sheet->primaryButtonTitle(), "Test Connection");
    EXPECT_EQ(sheet->testResultText(), "");
    EXPECT_EQ(sheet->modelHint(), "");
}

TEST_F(SheetFixture, WithoutAStoredKeyThePrimaryButtonDoesNothing)
{
    open();
    EXPECT_EQ(sheet->apiKey(), "");
    EXPECT_TRUE(sheet->isMissingAPIKey());
    sheet->testOrSave();
    // Nothing is expected to happen, so there is nothing to wait for; the pause gives an unwanted
    // request time to reach the peer.
    testsupport::spin(200ms);
    EXPECT_TRUE(openai.requests().isEmpty());
    EXPECT_EQ(sheet->testState(), TestState::Untested);

    // Only an empty key counts as missing, so a single space is accepted. Ollama needs no key, and
    // there an empty one is fine.
    const struct {
        const char* provider;
        const char* key;
        bool missing;
    } cases[] = {{"openai", "", true},
                 {"openai", " ", false},
                 {"anthropic", "", true},
                 {"groq", "k", false},
                 {"ollama", "", false}};
    for (const auto& c : cases) {
        sheet->setSelectedProviderId(c.provider);
        // Set after the provider, because choosing a provider replaces the key in the field.
        sheet->setApiKey(c.key);
        EXPECT_EQ(sheet->isMissingAPIKey(), c.missing) << c.provider << " '" << c.key << "'";
    }
}

TEST_F(SheetFixture, ProviderSwitchesPickModelKeyHintAndLogo)
{
    storeCustomModel("ant", "anthropic", "claude-2.1", "ant-stored");
    open();
    // Only Anthropic has a stored key here. The last row is an unknown provider: it gets no model,
    // still asks for a key, and falls back to the app's own logo.
    const struct {
        const char* provider;
        const char* model;
        const char* key;
        bool needsKey;
        const char* hint;
        const char* logo;
    } cases[] = {
        {"anthropic", "claude-3-5-sonnet-20240620", "ant-stored", true, "", "ProviderLogoAnthropic"},
        {"groq", "llama3-8b-8192", "", true, "", "ProviderLogoGroq"},
        {"ollama", "llama3:8b", "", false, "Ollama must be running to select a model", "ProviderLogoOllama"},
        {"openai", "gpt-4o-mini-2024-07-18", "", true, "", "ProviderLogoOpenAI"},
        {"somebody", "", "", true, "", "ProviderLogoSayloft"},
    };
    for (const auto& c : cases) {
        // Typed before every switch to show that the text does not carry over to the next
        // provider: Anthropic replaces it with ant-stored, the others with an empty key.
        sheet->setApiKey("typed");
        sheet->setSelectedProviderId(c.provider);
        // The wait is for Ollama, whose first model is known only after its server has answered.
        EXPECT_TRUE(testsupport::waitFor([&] { return sheet->selectedModelId() == c.model; }))
            << c.provider << ": " << sheet->selectedModelId().toStdString();
        EXPECT_EQ(sheet->apiKey(), c.key) << c.provider;
        EXPECT_EQ(sheet->needsAPIKey(), c.needsKey) << c.provider;
        EXPECT_EQ(sheet->modelHint(), c.hint) << c.provider;
        EXPECT_EQ(sheet->providerLogo(), c.logo) << c.provider;
    }
    // The old model stays when the new list holds it.
    sheet->setSelectedProviderId("groq");
    // Not Groq's default, which is llama3-8b-8192, so finding it again after the provider is set
    // once more shows that the selection was kept and not made anew.
    sheet->setSelectedModelId("gemma-7b-it");
    sheet->setSelectedProviderId("groq");
    EXPECT_EQ(sheet->selectedModelId(), "gemma-7b-it");
    sheet->setSelectedProviderId("openai");
    // The hint depends on the model as well as the provider: with gpt-4o-mini-2024-07-18 selected
    // it was empty.
    sheet->setSelectedModelId("gpt-4-turbo-preview");
    EXPECT_EQ(sheet->modelHint(), "Credit your OpenAI account $5 to use GPT-4");
}

TEST_F(SheetFixture, OllamaWithoutModelsSelectsNothing)
{
    // Replaces the route from SetUp, which would list two models.
    ollama.route("GET", "/api/tags", {200, {}, R"({"models":[]})"});
    open();
    sheet->setSelectedProviderId("ollama");
    ASSERT_TRUE(testsupport::waitFor([&] { return ollama.count("GET", "/api/tags") == 1; }));
    // The count shows that the request reached the server, not that the sheet has read the answer.
    // Without the pause the checks below could pass on the state before the answer.
    testsupport::spin(50ms);
    EXPECT_EQ(sheet->selectedModelId(), "");
    EXPECT_EQ(sheet->selectedModelName(), "");
    EXPECT_EQ(sheet->providerModels()->count(), 0);
    EXPECT_FALSE(sheet->isMissingAPIKey());
    // A server without models is a normal answer, so it leaves no note, unlike a refused
    // connection.
    EXPECT_EQ(sheet->ollamaNote(), "");
}

// The Ollama server is asked only when Ollama is chosen, each time it is chosen; its
// first model is selected when the list arrives.
TEST_F(SheetFixture, TheOllamaListIsReadWhenOllamaIsChosen)
{
    // The answer is held back for 300 ms, which leaves time to see the sheet between the choice
    // and the list.
    ollama.route("GET", "/api/tags", {200, {}, R"({"models":[{"name":"phi"}]})", true, -1, 300});
    open();
    testsupport::spin(100ms);
    EXPECT_EQ(ollama.count("GET", "/api/tags"), 0) << "read on opening";
    sheet->setSelectedProviderId("ollama");
    // Read while the answer is still on its way: the OpenAI model must not stay selected under
    // Ollama.
    EXPECT_EQ(sheet->selectedModelId(), "");
    ASSERT_TRUE(testsupport::waitFor([&] { return sheet->providerModels()->count() == 1; }));
    EXPECT_EQ(sheet->selectedModelId(), "phi");
    EXPECT_EQ(sheet->selectedModelIndex(), 0);
    EXPECT_EQ(ollama.count("GET", "/api/tags"), 1);
    sheet->setSelectedProviderId("groq");
    // Going by way of Groq makes this a new choice of Ollama, which has to cause a second request.
    sheet->setSelectedProviderId("ollama");
    ASSERT_TRUE(testsupport::waitFor([&] { return ollama.count("GET", "/api/tags") == 2; }));
    // The count rises when the request arrives, while its answer takes 300 ms more, so the
    // selection can come from the list read earlier.
    EXPECT_EQ(sheet->selectedModelId(), "phi");
    // A sheet shown with Ollama already chosen reads the list too.
    sheet->shown();
    EXPECT_TRUE(testsupport::waitFor([&] { return ollama.count("GET", "/api/tags") == 3; }));
}

// No Ollama running: the refused connection is a note in the sheet and an info line in the
// log, never an error.
TEST_F(SheetFixture, ARefusedOllamaConnectionIsANoteLoggedAtInfo)
{
    quint16 closedPort = 0;
    {
        // The system picks a free port for the probe. The probe closes at the end of the block, so
        // connections to that port are refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    UserDefaults::current().setValue(SettingsKey::ollamaHost, host);
    struct Line {
        QtMsgType type;
        QString text;
    };
    QList<Line> lines;
    Logging::install();
    // Takes the lines of the models category, and failed requests from whatever category logs
    // them, so an error logged lower down is caught too.
    Logging::setSink([&](const Logging::Message& m) {
        if (m.category == QLatin1String("sayloft.models") || m.text.contains(QLatin1String("Request failed")))
            lines.append({m.type, m.text});
    });
    open();
    sheet->setSelectedProviderId("ollama");
    // Kept in a variable and asserted later, because an assertion here would return with the sink
    // still installed.
    const bool noted = testsupport::waitFor([&] { return !sheet->ollamaNote().isEmpty(); });
    // The sink holds a reference to the local list of lines, so it has to be removed before this
    // test can return.
    Logging::setSink({});
    ASSERT_TRUE(noted);
    EXPECT_EQ(sheet->ollamaNote(), "Ollama is not running: nothing answers at " + host);
    EXPECT_EQ(sheet->providerModels()->count(), 0);
    EXPECT_EQ(sheet->selectedModelId(), "");
    bool infoLine = false;
    for (const Line& line : lines) {
        // No captured line may be above info level, and at least one info line has to name the
        // cause.
        EXPECT_TRUE(line.type == QtInfoMsg || line.type == QtDebugMsg) << line.text.toStdString();
        infoLine = infoLine || (line.type == QtInfoMsg && line.text.contains(QLatin1String("Ollama is not running")));
    }
    EXPECT_TRUE(infoLine);
    // Once Ollama runs, choosing it again lists its models and the note goes.
    UserDefaults::current().setValue(SettingsKey::ollamaHost, ollama.baseURL());
    sheet->setSelectedProviderId("groq");
    sheet->setSelectedProviderId("ollama");
    ASSERT_TRUE(testsupport::waitFor([&] { return sheet->providerModels()->count() == 2; }));
    EXPECT_EQ(sheet->ollamaNote(), "");
}

TEST_F(SheetFixture, APassedTestIsResetByProviderModelAndKeyButNotByName)
{
    open();
    // Each change has to undo a passed test by itself, so the loop passes a fresh test before
    // applying the next one.
    const std::function<void()> changes[] = {
        [&] { sheet->setSelectedProviderId("groq"); },
        [&] { sheet->setSelectedModelId("gpt-4o"); },
        [&] { sheet->setApiKey("sk-other"); },
    };
    for (const auto& change : changes) {
        sheet->setSelectedProviderId("openai");
        // The key follows the provider for the same reason as in the other tests: the switch back
        // to OpenAI would clear it.
        sheet->setApiKey("sk-1");
        ASSERT_TRUE(runTest());
        ASSERT_EQ(sheet->testState(), TestState::Passed);
        EXPECT_EQ(sheet->primaryButtonTitle(), "Save Model");
        EXPECT_EQ(sheet->testResultText(), "Connection successful");
        // The name is not part of what was tested, so the result has to survive it.
        sheet->setModelName("Named");
        EXPECT_EQ(sheet->testState(), TestState::Passed);
        change();
        EXPECT_EQ(sheet->testState(), TestState::Untested);
        EXPECT_EQ(sheet->primaryButtonTitle(), "Test Connection");
        EXPECT_EQ(sheet->testResultText(), "");
    }
    // From here on the peer rejects the key. A failed test shows its text but leaves the button on
    // testing, so nothing can be saved.
    openai.route("GET", "/v1/models", {401, {}, "{}"});
    sheet->setSelectedProviderId("openai");
    sheet->setApiKey("sk-bad");
    ASSERT_TRUE(runTest());
    EXPECT_EQ(sheet->testState(), TestState::Failed);
    EXPECT_EQ(sheet->testResultText(), "Connection failed");
    EXPECT_EQ(sheet->primaryButtonTitle(), "Test Connection");
}

TEST_F(SheetFixture, AResultForEditedInputsIsDropped)
{
    open();
    // The answer takes 400 ms, and the 700 ms pause below outlasts it. The passing result has
    // therefore arrived when the state is checked.
    openai.route("GET", "/v1/models", {200, {}, "{}", true, -1, 400});
    sheet->setApiKey("sk-1");
    sheet->testOrSave();
    // The key may change only once the request is out; otherwise the answer would not belong to
    // the old input.
    ASSERT_TRUE(testsupport::waitFor([&] { return openai.requests().size() == 1; }));
    sheet->setApiKey("sk-12");
    testsupport::spin(700ms);
    EXPECT_EQ(sheet->testState(), TestState::Untested);
    EXPECT_EQ(sheet->primaryButtonTitle(), "Test Connection");
}

TEST_F(SheetFixture, OfTwoTestsInFlightOnlyTheLaterCounts)
{
    open();
    sheet->setApiKey("sk-1");
    // The first test passes after 800 ms and the second fails after 100 ms, so the answers come in
    // reverse order. If the older one still counted, the state would turn from Failed to Passed.
    openai.route("GET", "/v1/models", {200, {}, "{}", true, -1, 800});
    sheet->testOrSave();
    ASSERT_TRUE(testsupport::waitFor([&] { return openai.requests().size() == 1; }));
    // The route is replaced only after the first request has arrived, or that request would get
    // the 401 meant for the second.
    openai.route("GET", "/v1/models", {401, {}, "{}", true, -1, 100});
    sheet->testOrSave();
    ASSERT_TRUE(testsupport::waitFor([&] { return sheet->testState() == TestState::Failed; }));
    testsupport::spin(1000ms); // the older, passing answer arrives meanwhile
    // Two requests show that the second call started a test of its own while the first was still
    // running.
    EXPECT_EQ(openai.requests().size(), 2);
    EXPECT_EQ(sheet->testState(), TestState::Failed);
    EXPECT_EQ(sheet->primaryButtonTitle(), "Test Connection");
}

TEST_F(SheetFixture, SavingWithAnEmptyNameStoresThePickedModelsName)
{
    open();
    sheet->setSelectedProviderId("anthropic");
    sheet->setSelectedModelId("claude-3-haiku-20240307");
    sheet->setApiKey("ant-key");
    // No name has been entered, so saving takes the display name of the picked model and also puts
    // it into the sheet.
    ASSERT_TRUE(testAndSave());
    EXPECT_EQ(sheet->modelName(), "Claude 3 Haiku");
    const QJsonObject stored = onlyStoredFileExcept({});
    EXPECT_EQ(stored.value("name").toString(), "Claude 3 Haiku");
    EXPECT_EQ(stored.value("providerID").toString(), "anthropic");
    EXPECT_EQ(stored.value("modelID").toString(), "claude-3-haiku-20240307");
    // The key must not reach the file. It is stored in the keychain under the model's id, as
    // checked below.
    EXPECT_EQ(stored.value("APIKey").toString(), "");
    const QString id = stored.value("id").toString();
    // The id is a UUID in upper case without braces. It also names the keychain entry, so its form
    // matters beyond this file.
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(keychain.secrets().value(id), "ant-key");
    // The saved model is in the manager's list at once, without reading the folder again.
    ASSERT_EQ(manager->customLanguageModels().size(), 1);
    EXPECT_EQ(manager->customLanguageModelList()->get(0).value("formatName").toString(), "Anthropic");
}

// The key a sheet offers follows one rule, whether the model was saved in this run or read
// at start: the stored key of the provider's first custom language model. A voice model's
// key is not offered.
TEST_F(SheetFixture, TheNextSheetOffersTheSavedKeyBeforeAndAfterARestart)
{
    struct Case {
        const char* provider;
        const char* model;
        const char* key;
        const char* offered;
    };
    const Case cases[]
        = {{"groq", "llama3-8b-8192", "gsk-saved", "gsk-saved"}, {"openai", "whisper-1", "sk-voice", ""}};
    open();
    for (const Case& c : cases) {
        // Every model is saved through a sheet of its own, since a sheet is done once it has
        // reported completion.
        sheet = std::make_unique<ModelCreateViewModel>();
        sheet->setModelManager(manager.get());
        sheet->shown();
        sheet->setSelectedProviderId(c.provider);
        sheet->setSelectedModelId(c.model);
        sheet->setApiKey(c.key);
        ASSERT_TRUE(testAndSave()) << c.model;
    }
    // The first round asks the manager that did the saving. The second builds a new one, which
    // knows only what the files and the keychain hold.
    for (const bool restarted : {false, true}) {
        if (restarted)
            manager = std::make_unique<ModelManager>(&keychain);
        bool keysRead = false;
        manager->whenKeysRead(manager.get(), [&] { keysRead = true; });
        // Needed for the row that expects no key: an empty field matches at once, and before the
        // keys are read that would prove nothing.
        ASSERT_TRUE(testsupport::waitFor([&] { return keysRead; }));
        for (const Case& c : cases) {
            sheet = std::make_unique<ModelCreateViewModel>();
            sheet->setModelManager(manager.get());
            sheet->shown();
            sheet->setSelectedProviderId(c.provider);
            EXPECT_TRUE(testsupport::waitFor([&] { return sheet->apiKey() == c.offered; }))
                << c.model << (restarted ? " after a restart" : " in the same run") << ": "
                << sheet->apiKey().toStdString();
        }
    }
}

TEST_F(SheetFixture, WhisperIdentifiersBecomeCustomVoiceModels)
{
    open();
    const struct {
        const char* provider;
        const char* model;
        const char* name;
    } cases[] = {{"openai", "whisper-1", "Whisper"}, {"groq", "whisper-large-v3", "Whisper Large V3"}};
    // The test changes only provider and identifier; nothing tells the sheet that these are voice
    // models. The identifier alone puts them into the voice list.
    for (const auto& c : cases) {
        sheet = std::make_unique<ModelCreateViewModel>();
        sheet->setModelManager(manager.get());
        sheet->shown();
        testsupport::spin(50ms);
        sheet->setSelectedProviderId(c.provider);
        sheet->setSelectedModelId(c.model);
        sheet->setApiKey("key");
        ASSERT_TRUE(testAndSave()) << c.model;
    }
    QStringList names;
    for (const Model& m : manager->customVoiceModels())
        names.append(m.name);
    // Sorted so that the test does not depend on the order in which the manager lists them.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Whisper", "Whisper Large V3"}));
    // The models must not appear in both lists.
    EXPECT_TRUE(manager->customLanguageModels().isEmpty());
    EXPECT_EQ(manager->customVoiceModelList()->count(), 2);
}

TEST_F(SheetFixture, AFailedSaveKeepsTheSheetWithItsError)
{
    open();
    sheet->setApiKey("sk-1");
    sheet->setModelName("Mine");
    ASSERT_TRUE(runTest());
    ASSERT_EQ(sheet->testState(), TestState::Passed);
    // Switched off only after the test has passed, so that saving is the one step that can fail.
    keychain.setAvailable(false);
    QSignalSpy completed(sheet.get(), &ModelCreateViewModel::completed);
    sheet->testOrSave();
    ASSERT_TRUE(testsupport::waitFor([&] { return !sheet->saveError().isEmpty(); }));
    EXPECT_TRUE(sheet->saveError().contains("keychain")) << sheet->saveError().toStdString();
    EXPECT_EQ(completed.count(), 0);
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_EQ(sheet->apiKey(), "sk-1");
    EXPECT_EQ(sheet->modelName(), "Mine");
    // A key that cannot be stored leaves no model file behind, so no model without its key turns
    // up at the next start.
    EXPECT_TRUE(QDir(configFolder).entryList(QDir::Files).isEmpty());
    // A retry that succeeds closes it.
    keychain.setAvailable(true);
    // One call is enough: the failed save changed no input, so the earlier test still counts and
    // this call saves directly.
    sheet->testOrSave();
    ASSERT_TRUE(testsupport::waitFor([&] { return completed.count() == 1; }));
    EXPECT_EQ(sheet->saveError(), "");
}

TEST_F(SheetFixture, ALateKeychainAnswerFillsTheKeyUnlessTheUserTyped)
{
    storeCustomModel("mine", "openai", "gpt-4o", "sk-stored");
    // This test does not use open(), because its pause would let the keychain answer before the
    // sheet is shown.
    manager = std::make_unique<ModelManager>(&keychain);
    for (const bool typed : {false, true}) {
        // Opened before the keychain answered: the list holds no key yet.
        manager->loadCustomModels();
        sheet = std::make_unique<ModelCreateViewModel>();
        sheet->setModelManager(manager.get());
        sheet->shown();
        // The event loop has not run since the models were loaded, so the key cannot have arrived
        // yet.
        EXPECT_EQ(sheet->apiKey(), "");
        if (typed)
            sheet->setApiKey("sk-mine");
        testsupport::spin(100ms);
        // A late answer may fill an empty field but must not overwrite what was typed.
        EXPECT_EQ(sheet->apiKey(), typed ? "sk-mine" : "sk-stored") << typed;
    }
}

TEST(ModelsPane, FilteredModelsOfBothTabs)
{
    // Made before the manager and destroyed after it, so the manager works in the test's folders
    // for its whole life.
    ModelFolders folders;
    ModelManager manager;
    ModelsViewModel pane;
    pane.setModelManager(&manager);
    // The ids are compared in order. The switch adds rows where the catalogue has them: four at
    // the end of the voice list, but v0.2 of Mistral before v0.1 in the language list.
    const struct {
        bool voice;
        bool experimental;
        QStringList ids;
    } cases[] = {
        {true,
         false,
         {"qz-deepgram-nova-2", "large", "medium", "medium.en", "small", "small.en", "base", "base.en", "tiny",
          "tiny.en"}},
        {true,
         true,
         {"qz-deepgram-nova-2", "large", "medium", "medium.en", "small", "small.en", "base", "base.en", "tiny",
          "tiny.en", "large-v3-turbo", "large-v3", "large-distil", "medium-distil"}},
        {false,
         false,
         {"qz-gpt-4o-mini", "qz-gpt-4o", "qz-gpt-3.5-turbo", "qz-claude-3-sonnet", "qz-claude-3-5-sonnet",
          "qz-claude-instant-1.2", "qz-groq-llama-3-8b", "mistral-7b-instruct-v0.1"}},
        {false,
         true,
         {"qz-gpt-4o-mini", "qz-gpt-4o", "qz-gpt-3.5-turbo", "qz-claude-3-sonnet", "qz-claude-3-5-sonnet",
          "qz-claude-instant-1.2", "qz-groq-llama-3-8b", "mistral-7b-instruct-v0.2.Q4_K_M", "mistral-7b-instruct-v0.1",
          "em_german_leo_mistral.Q4_K_M", "phi-2.Q4_K_M"}},
    };
    for (const auto& c : cases) {
        pane.setShowVoiceModels(c.voice);
        pane.setShowExperimentalModels(c.experimental);
        EXPECT_EQ(pane.filteredModels()->ids(), c.ids) << c.voice << c.experimental;
        EXPECT_EQ(pane.title(), c.voice ? "Voice models" : "Language models");
        // Compares pointers: the pane has to hand out the manager's own list and not a copy, which
        // would miss later changes.
        EXPECT_EQ(pane.customModels(), c.voice ? manager.customVoiceModelList() : manager.customLanguageModelList());
        // Cloud cards: the first seven language entries and the makers' voice model.
        const auto* list = pane.filteredModels();
        for (int row = 0; row < list->count(); ++row) {
            const bool cloud = list->get(row).value("isCloud").toBool();
            EXPECT_EQ(cloud, c.voice ? row == 0 : row < 7) << list->get(row).value("modelId").toString().toStdString();
        }
    }
}

// The models installed on the local Ollama server, as the sheet reads them: from any answer
// that holds a "models" array, whatever its status. A host without a scheme, as the
// setting holds it, is reached over http.
TEST(OllamaModels, TheListIsReadFromAnyAnswer)
{
    testsupport::resetUserDefaults();
    FakeHttpServer ollama;
    UserDefaults::current().setValue(SettingsKey::ollamaHost, QStringLiteral("127.0.0.1:%1").arg(ollama.port()));
    // An entry without a usable name is kept with an empty name, so two such entries give two
    // empty strings. An answer that cannot be read counts as an empty list.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        QStringList names;
    } cases[] = {
        {"two models",
         200,
         R"({"models":[{"name":"llama3:8b","size":1},{"name":"mistral"}]})",
         {"llama3:8b", "mistral"}},
        {"no models", 200, R"({"models":[]})", {}},
        {"status 500 with models", 500, R"({"models":[{"name":"phi"}]})", {"phi"}},
        {"entry without name", 200, R"({"models":[{"size":3},{"name":null}]})", {"", ""}},
        {"not JSON", 200, "<html>", {}},
        {"models not an array", 200, R"({"models":{"name":"x"}})", {}},
    };
    OllamaModelReader reader;
    for (const auto& c : cases) {
        ollama.route("GET", "/api/tags", {c.status, {}, c.body});
        // New for each case, so an outcome from the case before cannot end the wait early. The
        // callback writes to it by reference, which is why the loop waits before it goes on.
        std::optional<OllamaModelReader::Outcome> outcome;
        reader.read([&](const OllamaModelReader::Outcome& o) { outcome = o; });
        ASSERT_TRUE(testsupport::waitFor([&] { return outcome.has_value(); })) << c.name;
        QStringList names;
        for (const ModelID& m : outcome->models) {
            names.append(m.name);
            // Ollama's name for a model serves as both its id and its display name.
            EXPECT_EQ(m.id, m.name);
            EXPECT_EQ(m.type, ModelType::language);
        }
        EXPECT_EQ(names, c.names) << c.name;
        // No answer here is a problem, not even status 500 or text that is not JSON. The case with
        // a problem is a server that does not answer.
        EXPECT_EQ(outcome->problem, QString()) << c.name;
    }
    // Six cases and six requests: each read asks the server exactly once and does not retry.
    EXPECT_EQ(ollama.count("GET", "/api/tags"), int(std::size(cases)));
    testsupport::resetUserDefaults();
}

TEST(ModelsPane, DeprecatedModelsStayOnlyWithTheirFile)
{
    Model old = Model::small();
    old.deprecated = true;
    Model experimentalOld = Model::tiny();
    experimentalOld.deprecated = true;
    experimentalOld.experimental = true;
    ModelListModel list;
    // Base is neither deprecated nor experimental and always stays. Small needs its file; tiny
    // needs its file and the switch. With files present the list is base and small, and the switch
    // adds tiny.
    list.setModels({Model::base(), old, experimentalOld});
    ModelCatalogueFilter filter;
    for (const bool present : {false, true}) {
        // The function stands in for the check whether a model's file exists, so the test needs no
        // files on disk.
        filter.setSource(&list, [present](const Model&) { return present; });
        filter.setShowExperimental(false);
        EXPECT_EQ(filter.ids(), present ? QStringList({"base", "small"}) : QStringList({"base"}));
        filter.setShowExperimental(true);
        EXPECT_EQ(filter.ids(), present ? QStringList({"base", "small", "tiny"}) : QStringList({"base"}));
    }
}

TEST(ModelsPane, ProgressReachesTheRowsWithoutRebuildingThem)
{
    ModelFolders folders;
    ModelManager manager;
    ModelsViewModel pane;
    pane.setModelManager(&manager);
    // The spies start after the manager is set, so that filling the list for the first time is not
    // counted.
    QSignalSpy resets(pane.filteredModels(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(pane.filteredModels(), &QAbstractItemModel::dataChanged);
    folders.touchModelFile("ggml-small.bin");
    // The file was put there without the manager's knowledge; this call makes it look. A file on
    // disk reads as a progress of 1.0.
    manager.refreshDownloadState();
    const int row = int(pane.filteredModels()->ids().indexOf("small"));
    EXPECT_EQ(pane.filteredModels()->get(row).value("downloadProgress").toDouble(), 1.0);
    // A reset would make the view build all its cards again and lose their state, so the change
    // has to arrive as dataChanged.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
}

// The pane's list is the manager's list of the tab seen through a filter: the switch and
// a file that comes or goes add and remove rows, and the rows that stay are not rebuilt.
TEST(ModelsPane, TheCatalogueListFiltersTheManagersListWithoutRebuildingIt)
{
    ModelFolders folders;
    ModelManager manager;
    ModelsViewModel pane;
    pane.setModelManager(&manager);
    // Fetched once and used for both tabs: the pane keeps the same filter object and only changes
    // its source.
    QAbstractItemModel* list = pane.filteredModels();
    for (const bool voice : {true, false}) {
        pane.setShowVoiceModels(voice);
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(list);
        ASSERT_TRUE(proxy) << "the pane keeps a list of its own";
        EXPECT_EQ(proxy->sourceModel(), voice ? manager.voiceModelList() : manager.languageModelList());
    }
    // Goes back to the voice tab before the spies exist, since a change of source may reset the
    // model and is not what is tested.
    pane.setShowVoiceModels(true);
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    const int before = list->rowCount();
    pane.setShowExperimentalModels(true);
    // With the catalogue of this test the voice list grows from 10 rows to 14 and then shrinks
    // back to 10.
    EXPECT_GT(list->rowCount(), before);
    pane.setShowExperimentalModels(false);
    EXPECT_EQ(list->rowCount(), before);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(inserted.count(), 1);
    EXPECT_GE(removed.count(), 1);
}

TEST(ModelCardsLogic, StateSymbolAndClickByProgress)
{
    using S = ModelCards::DownloadState;
    using A = ModelCards::ClickAction;
    // Everything strictly between 0 and 1 is a running download. The rows 0.01 and 0.999 guard the
    // edges: a download just begun can already be cancelled, and one almost done must not offer
    // deletion.
    const struct {
        double p;
        S state;
        const char* symbol;
        A action;
    } cases[] = {
        {0.0, S::NotDownloaded, "arrow.down.circle.fill", A::Download},
        {0.01, S::Downloading, "stop.circle", A::Cancel},
        {0.5, S::Downloading, "stop.circle", A::Cancel},
        {0.999, S::Downloading, "stop.circle", A::Cancel},
        {1.0, S::Downloaded, "minus.circle", A::ConfirmDelete},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelCards::downloadState(c.p), c.state) << c.p;
        EXPECT_EQ(ModelCards::symbolName(c.p), c.symbol) << c.p;
        EXPECT_EQ(ModelCards::clickAction(c.p), c.action) << c.p;
    }
}

TEST(ModelCardsLogic, SecondLineLogoAndRating)
{
    // Lite goes before English: medium-distil gets Lite even when it is passed as English-only.
    // Models that are neither have no second line.
    const struct {
        Model model;
        const char* line;
    } lines[] = {
        {Model::mediumDistil(), "Lite"},
        {Model::largeDistil(), "Lite"},
        {Model::tinyEn(), "English"},
        {Model::baseEn(), "English"},
        {Model::smallEn(), "English"},
        {Model::mediumEn(), "English"},
        {Model::phi2(), "English"},
        {Model::mistral7bInstructV01(), "English"},
        {Model::small(), ""},
        {Model::large(), ""},
        {Model::emGermanLeoMistral(), ""},
    };
    for (const auto& c : lines) {
        EXPECT_EQ(ModelCards::secondLine(c.model.id, c.model.isEnglishOnly()), c.line) << c.model.id.toStdString();
        // The explanation exists exactly where the line does, so a card never shows one without
        // the other.
        EXPECT_EQ(ModelCards::secondLineInfo(c.model.id, c.model.isEnglishOnly()).isEmpty(), QString(c.line).isEmpty());
    }
    EXPECT_TRUE(ModelCards::secondLineInfo("medium-distil", true).startsWith("This model has been optimized"));
    EXPECT_TRUE(ModelCards::secondLineInfo("small.en", true).startsWith("This model can only be used"));

    const struct {
        Model model;
        const char* image;
    } logos[] = {
        {Model::deepgramNova2(), "ProviderLogoDeepgram"}, {Model::gpt4o(), "ProviderLogoOpenAI"},
        {Model::small(), "ProviderLogoSayloft"},          {Model::claude35Sonnet(), "ProviderLogoAnthropic"},
        {Model::groqLlama3_8b(), "ProviderLogoGroq"},
    };
    for (const auto& c : logos)
        EXPECT_EQ(ModelCards::imageName(c.model.format.id), c.image) << c.model.id.toStdString();
    EXPECT_EQ(ModelCards::imageName("ollama"), "ProviderLogoOllama");
    EXPECT_EQ(ModelCards::imageName("sayloft"), "ProviderLogoSayloft");

    // Each point of a rating is 3 units wide, so 5 gives 15 and the full 10 gives 30.
    for (const auto& [value, width] : {std::pair{0, 0.0}, {5, 15.0}, {10, 30.0}})
        EXPECT_EQ(ModelCards::ratingFillWidth(value), width) << value;
    EXPECT_EQ(ModelCards::deleteMessage("Standard"), "This will permanently delete the Standard model file");
}

TEST(ModelLists, RowsCarryTheFormatProvider)
{
    ModelFolders folders;
    ModelManager manager;
    // Row 0 is the cloud voice model, where the provider and the format differ, so a mix-up of the
    // two fields would show.
    const QVariantMap nova = manager.voiceModelList()->get(0);
    EXPECT_EQ(nova.value("modelId").toString(), "qz-deepgram-nova-2");
    EXPECT_EQ(nova.value("providerId").toString(), "sayloft");
    EXPECT_EQ(nova.value("formatId").toString(), "deepgram");
    EXPECT_EQ(nova.value("formatName").toString(), "Deepgram");
    // Rows are handed to QML, so they must not carry a key under either spelling.
    EXPECT_FALSE(nova.contains("APIKey"));
    EXPECT_FALSE(nova.contains("apiKey"));
    // The manager's lists hold every model, experimental ones included; leaving some out is the
    // job of the pane's filter.
    EXPECT_EQ(manager.voiceModelList()->count(), manager.voiceModels().size());
    EXPECT_EQ(manager.languageModelList()->count(), manager.languageModels().size());
}
