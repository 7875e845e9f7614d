/*
 * Covers custom models, which are kept as one JSON file each while their API keys belong in a
 * keychain. The fixture supplies temporary folders and an in-memory keychain that can be switched
 * off. Tests either write files first and then create a ModelManager that reads them, or save
 * through the manager and look at what reached the file and the keychain. Keychain work finishes
 * later than the call that starts it, so those results are waited for, while file and list results
 * are mostly checked at once.
 */
#include "ModelTestSupport.h"
#include "models/ModelManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

class CustomModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are cleared before the folders are created, and TearDown removes the
        // folders before it clears the settings again.
        testsupport::resetUserDefaults();
        folders = std::make_unique<ModelFolders>();
        configFolder = QDir(folders->appFolder()).filePath("models");
        QDir().mkpath(configFolder);
    }
    void TearDown() override
    {
        folders.reset();
        testsupport::resetUserDefaults();
    }
    void writeConfig(const QString& fileName, const QByteArray& text)
    {
        QFile file(QDir(configFolder).filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing or unreadable file gives an empty object, in which each field reads as its
    // default. Tests that care whether a field exists must check for that themselves.
    QJsonObject readConfig(const QString& fileName)
    {
        QFile file(QDir(configFolder).filePath(fileName));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Saves and waits for the answer; the error, or "" on success.
    QString save(ModelManager& manager, const ModelConfiguration& c)
    {
        // The outer optional says whether an answer has come, the inner one whether it carries an
        // error. A single optional couldn't tell success from no answer yet.
        std::optional<std::optional<QString>> result;
        manager.saveCustomModel(c, [&](const std::optional<QString>& error) { result = error; });
        EXPECT_TRUE(testsupport::waitFor([&] { return result.has_value(); }, 5s));
        return result && *result ? **result : QString();
    }

    std::unique_ptr<ModelFolders> folders;
    QString configFolder;
    MemorySecretStore keychain;
};

} // namespace

// The provider decides the path, and an unknown or empty provider falls back to openai. The model
// id decides the type, so the two whisper models are voice models although their path is still the
// chat one.
TEST_F(CustomModels, ProviderDecidesPathAndModelIDDecidesType)
{
    const struct {
        const char* providerID;
        const char* modelID;
        const char* provider;
        const char* path;
        ModelType type;
        const char* displaySuffix;
    } cases[] = {
        {"groq", "whisper-large-v3", "groq", "/openai/v1/chat/completions", ModelType::voice, " (Cloud)"},
        {"openai", "whisper-1", "openai", "/v1/chat/completions", ModelType::voice, " (Cloud)"},
        {"anthropic", "claude-2.1", "anthropic", "/v1/messages", ModelType::language, " (Cloud)"},
        {"ollama", "llama3", "ollama", "/v1/chat/completions", ModelType::language, " (Ollama)"},
        {"deepgram", "gpt-4o", "openai", "/v1/chat/completions", ModelType::language, " (Cloud)"},
        {"", "gpt-4o", "openai", "/v1/chat/completions", ModelType::language, " (Cloud)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets its own id, so it can be found again below whatever order the manager
        // lists the files in.
        const QString id = QStringLiteral("id-%1").arg(n++);
        writeConfig(
            id + ".json",
            QJsonDocument(
                QJsonObject{
                    {"id", id}, {"name", "Mine"}, {"providerID", c.providerID}, {"modelID", c.modelID}, {"APIKey", ""}})
                .toJson());
    }
    ModelManager manager(&keychain);
    // The type decides which list a model lands in, so both are joined to look up a row before its
    // type is checked.
    QList<Model> all = manager.customLanguageModels() + manager.customVoiceModels();
    ASSERT_EQ(all.size(), qsizetype(std::size(cases)));
    for (int i = 0; i < n; ++i) {
        const auto& c = cases[i];
        const QString id = QStringLiteral("id-%1").arg(i);
        const auto m = std::find_if(all.begin(), all.end(), [&](const Model& x) { return x.id == id; });
        ASSERT_NE(m, all.end());
        EXPECT_EQ(m->provider.id, QString::fromUtf8(c.provider)) << c.providerID;
        EXPECT_EQ(m->format.id, m->provider.id);
        EXPECT_EQ(m->completionPath.value_or(""), QString::fromUtf8(c.path)) << c.providerID;
        EXPECT_EQ(m->type, c.type) << c.modelID;
        EXPECT_EQ(m->displayName(), QStringLiteral("Mine") + c.displaySuffix) << c.providerID;
        // Custom models count as cloud models even for Ollama, although the display name says
        // "(Ollama)" there.
        EXPECT_TRUE(m->isCloud());
        EXPECT_EQ(m->speed, 10);
        EXPECT_EQ(m->size, QString());
    }
}

TEST_F(CustomModels, KeyGoesToTheKeychainNotTheFile)
{
    ModelManager manager(&keychain);
    // The spaces around the key are deliberate: it must be stored and read back untrimmed.
    const ModelConfiguration c{"A1", "Work GPT", "openai", "gpt-4o", " sk-secret "};
    EXPECT_EQ(save(manager, c), QString());
    const QJsonObject stored = readConfig("A1.json");
    // The default "missing" tells an absent field from an empty one; the file must keep the field
    // with an empty string.
    EXPECT_EQ(stored.value("APIKey").toString("missing"), QString());
    // QJsonObject returns its keys sorted, so this is alphabetical order and not the order in the
    // file.
    EXPECT_EQ(stored.keys(), (QStringList{"APIKey", "id", "modelID", "name", "providerID"}));
    EXPECT_EQ(keychain.secrets().value("A1"), QStringLiteral(" sk-secret "));
    ASSERT_EQ(manager.customLanguageModels().size(), 1);
    // The model is listed as soon as the save is answered, but its key may arrive later.
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.customLanguageModels().first().APIKey == " sk-secret "; }));

    // A second manager reads the key back from the keychain.
    ModelManager again(&keychain);
    ASSERT_TRUE(testsupport::waitFor([&] { return again.apiKey("openai") == QStringLiteral(" sk-secret "); }));
}

TEST_F(CustomModels, SaveFailsWithoutKeychainAndWritesNothing)
{
    keychain.setAvailable(false);
    ModelManager manager(&keychain);
    const QString error = save(manager, {"B2", "Claude", "anthropic", "claude-2.1", "sk-ant"});
    EXPECT_TRUE(error.contains("keychain")) << error.toStdString();
    // The secret has to be stored before the file is written. In the other order a failed save
    // would leave a model on disk without its key.
    EXPECT_FALSE(QFile::exists(QDir(configFolder).filePath("B2.json")));
    EXPECT_TRUE(manager.customLanguageModels().isEmpty());
    EXPECT_FALSE(manager.keychainMessage().isEmpty());
}

TEST_F(CustomModels, UnsafeIdentifierIsRefused)
{
    ModelManager manager(&keychain);
    // The id becomes a file name, so it must not leave the folder, hide the file or be empty. For
    // instance, "../x" would put x.json into the app folder, which is checked below.
    for (const char* id : {"../x", "", ".hidden", "a/b"}) {
        const QString error = save(manager, {id, "x", "openai", "gpt-4o", "k"});
        EXPECT_FALSE(error.isEmpty()) << id;
    }
    EXPECT_FALSE(QFile::exists(QDir(folders->appFolder()).filePath("x.json")));
    EXPECT_TRUE(keychain.secrets().isEmpty());
}

TEST_F(CustomModels, PlainKeyInAFileMovesIntoTheKeychain)
{
    writeConfig("C3.json", R"({"APIKey":"sk-plain","id":"C3","modelID":"gpt-4o","name":"Old","providerID":"openai"})");
    ModelManager manager(&keychain);
    // The key from the file is usable at once, without waiting for the move into the keychain.
    EXPECT_EQ(manager.apiKey("openai"), QStringLiteral("sk-plain"));
    ASSERT_TRUE(testsupport::waitFor([&] { return readConfig("C3.json").value("APIKey").toString() == ""; }));
    // This is checked without a wait: once the file's key is empty the keychain must already hold
    // it, or a crash in between would lose the key.
    EXPECT_EQ(keychain.secrets().value("C3"), QStringLiteral("sk-plain"));
    EXPECT_EQ(readConfig("C3.json").value("name").toString(), QStringLiteral("Old"));
}

TEST_F(CustomModels, PlainKeyStaysInTheFileWhenTheKeychainIsAbsent)
{
    keychain.setAvailable(false);
    writeConfig("C4.json", R"({"APIKey":"sk-plain","id":"C4","modelID":"gpt-4o","name":"Old","providerID":"openai"})");
    ModelManager manager(&keychain);
    // Nothing is expected to change, so there is no condition to wait for. The event loop runs
    // briefly to give an attempted move the chance to go wrong.
    testsupport::spin(50ms);
    EXPECT_EQ(readConfig("C4.json").value("APIKey").toString(), QStringLiteral("sk-plain"));
    EXPECT_EQ(manager.apiKey("openai"), QStringLiteral("sk-plain"));
    EXPECT_FALSE(manager.keychainMessage().isEmpty());
}

// Both models share a provider but differ in type, so deleting the voice model must go by its id
// and leave the other's file, list entry and secret alone.
TEST_F(CustomModels, DeletingOneOfTwoLeavesOne)
{
    ModelManager manager(&keychain);
    EXPECT_EQ(save(manager, {"D1", "One", "groq", "llama3-8b-8192", "k1"}), QString());
    EXPECT_EQ(save(manager, {"D2", "Two", "groq", "whisper-large-v3", "k2"}), QString());
    ASSERT_EQ(manager.customLanguageModels().size(), 1);
    ASSERT_EQ(manager.customVoiceModels().size(), 1);
    manager.deleteCustomModel(manager.customVoiceModels().first());
    EXPECT_TRUE(manager.customVoiceModels().isEmpty());
    EXPECT_EQ(manager.customLanguageModels().size(), 1);
    EXPECT_EQ(QDir(configFolder).entryList(QDir::Files), QStringList{"D1.json"});
    // The file is gone when the delete call returns, but the secret is removed later.
    ASSERT_TRUE(testsupport::waitFor([&] { return !keychain.secrets().contains("D2"); }));
    EXPECT_TRUE(keychain.secrets().contains("D1"));
}

// A file that isn't JSON still gives a language model with empty id and name and the fallback
// provider openai. That makes two language models, E6 and the stray one, with the stray one last;
// E5 is a voice model and is listed elsewhere.
TEST_F(CustomModels, StrayFilesAreListedLeniently)
{
    writeConfig("notes.txt", "just some text");
    writeConfig("E5.json", R"({"APIKey":"","id":"E5","modelID":"whisper-1","name":"Voice","providerID":"anthropic"})");
    writeConfig("E6.json", R"({"APIKey":"","id":"E6","modelID":"claude-2.1","name":"Chat","providerID":"anthropic"})");
    keychain.setSecret("E6", "sk-e6");
    ModelManager manager(&keychain);
    ASSERT_EQ(manager.customLanguageModels().size(), 2);
    const Model stray = manager.customLanguageModels().last();
    EXPECT_EQ(stray.id, QString());
    EXPECT_EQ(stray.name, QString());
    EXPECT_EQ(stray.provider.id, QStringLiteral("openai"));
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.apiKey("anthropic") == QStringLiteral("sk-e6"); }));
    EXPECT_FALSE(manager.apiKey("groq").has_value());
}

// A provider's key comes from its first custom language model; its voice models are not
// asked, so a provider with only a voice model gives nothing.
TEST_F(CustomModels, TheKeyOfAProviderComesFromItsLanguageModelsOnly)
{
    writeConfig("E5.json", R"({"APIKey":"","id":"E5","modelID":"whisper-1","name":"Voice","providerID":"anthropic"})");
    keychain.setSecret("E5", "sk-voice");
    {
        ModelManager manager(&keychain);
        ASSERT_EQ(manager.customVoiceModels().size(), 1);
        // Waiting for the voice key first gives the next check its meaning: the provider has no
        // key although one is loaded, not because it is still on its way.
        ASSERT_TRUE(testsupport::waitFor([&] { return manager.customVoiceModels().first().APIKey == "sk-voice"; }));
        EXPECT_EQ(manager.apiKey("anthropic"), std::nullopt);
    }
    writeConfig("E7.json", R"({"APIKey":"","id":"E7","modelID":"claude-2.1","name":"Chat","providerID":"anthropic"})");
    writeConfig("E8.json", R"({"APIKey":"","id":"E8","modelID":"claude-3","name":"Later","providerID":"anthropic"})");
    keychain.setSecret("E7", "sk-e7");
    keychain.setSecret("E8", "sk-e8");
    ModelManager manager(&keychain);
    ASSERT_EQ(manager.customLanguageModels().size(), 2);
    // The expected key is taken from whichever model is listed first, so the test doesn't depend
    // on the order of the files. The keys differ, so a key from the second model would show.
    const QString first = manager.customLanguageModels().first().id == "E7" ? "sk-e7" : "sk-e8";
    EXPECT_TRUE(testsupport::waitFor([&] { return manager.apiKey("anthropic") == first; }))
        << manager.apiKey("anthropic").value_or("<none>").toStdString();
}
