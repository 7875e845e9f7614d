/*
 * Pins the built-in model catalogue, the model lists of the providers, the manager's lookups and
 * the reports of failed file operations. Most tests walk a table of expected values, so a changed
 * id, name or order shows up as a failed row. Download addresses are read from the user defaults,
 * which are shared state, so the test that changes them resets them before and after. Tests that
 * need a models folder create ModelFolders first, and the folder scan test also puts its files
 * there before it creates the ModelManager.
 */
#include "ModelTestSupport.h"
#include "support/CapturedReports.h"
#include "models/ModelFiles.h"
#include "models/ModelManager.h"
#include "models/ProviderModelLists.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps the order of the models, so comparing the result with a list checks order as well as
// content.
QStringList ids(const QList<Model>& models)
{
    QStringList list;
    for (const Model& m : models)
        list.append(m.id);
    return list;
}

// Builds a language model as a user could add it, with provider and format set alike. The id is
// fixed because the display name is what the cases look at.
Model customNamed(const QString& name, const ModelProvider& provider)
{
    Model m;
    m.id = QStringLiteral("5D2A1B3C-0000-0000-0000-000000000000");
    m.name = name;
    m.type = ModelType::language;
    m.provider = provider;
    m.format = provider;
    return m;
}

} // namespace

// The display name is the model's name plus a note in brackets, such as the language, "Lite" or
// where it runs. The file name comes from the id: voice models get "ggml-" in front and ".bin"
// behind, so small.en becomes ggml-small.en.bin, while language models get just ".gguf". The voice
// detection model has a name of its own.
TEST(ModelCatalogue, DisplayNamesAndFileNames)
{
    const struct {
        Model model;
        const char* displayName;
        const char* fileName;
    } cases[] = {
        {Model::mediumDistil(), "Pro (Lite)", "ggml-medium-distil.bin"},
        {Model::smallEn(), "Standard (English)", "ggml-small.en.bin"},
        {Model::mistral7bInstructV01(), "Standard v1 (English)", "mistral-7b-instruct-v0.1.gguf"},
        {Model::emGermanLeoMistral(), "Standard (German)", "em_german_leo_mistral.Q4_K_M.gguf"},
        {Model::small(), "Standard", "ggml-small.bin"},
        {Model::deepgramNova2(), "Nova 2 (Cloud)", "ggml-qz-deepgram-nova-2.bin"},
        {Model::large(), "Vantor", "ggml-large.bin"},
        {Model::vadV1(), "Voice Detection", "vad-v1.onnx"},
        {Model::phi2(), "Nano (English)", "phi-2.Q4_K_M.gguf"},
        {customNamed("Llama", ModelProvider::ollama()), "Llama (Ollama)", nullptr},
        {customNamed("Llama", ModelProvider::groq()), "Llama (Cloud)", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.model.displayName(), QString::fromUtf8(c.displayName)) << c.model.id.toStdString();
        // The custom models have no expected file name, so a null pointer skips this check for
        // them.
        if (c.fileName)
            EXPECT_EQ(c.model.fileName(), QString::fromUtf8(c.fileName)) << c.model.id.toStdString();
    }
}

// The order is part of the contract here: a model added or moved in a list must be added or moved
// in these expectations as well.
TEST(ModelCatalogue, ListsKeepTheirOrderAndLocalModelsAreNotCloud)
{
    EXPECT_EQ(ids(localVoiceModels()),
              (QStringList{"large", "medium", "medium.en", "small", "small.en", "base", "base.en", "tiny", "tiny.en",
                           "large-v3-turbo", "large-v3", "large-distil", "medium-distil"}));
    EXPECT_EQ(ids(cloudVoiceModels()), QStringList{"qz-deepgram-nova-2"});
    EXPECT_EQ(ids(localLanguageModels()),
              (QStringList{"mistral-7b-instruct-v0.2.Q4_K_M", "mistral-7b-instruct-v0.1",
                           "em_german_leo_mistral.Q4_K_M", "phi-2.Q4_K_M"}));
    EXPECT_EQ(ids(cloudLanguageModels()),
              (QStringList{"qz-gpt-4o-mini", "qz-gpt-4o", "qz-gpt-3.5-turbo", "qz-claude-3-sonnet",
                           "qz-claude-3-5-sonnet", "qz-claude-instant-1.2", "qz-groq-llama-3-8b"}));
    for (const Model& m : localVoiceModels() + localLanguageModels())
        EXPECT_FALSE(m.isCloud()) << m.id.toStdString();
    for (const Model& m : cloudVoiceModels() + cloudLanguageModels())
        EXPECT_TRUE(m.isCloud()) << m.id.toStdString();
    // The id still says claude-instant-1.2 while the name shown is Claude 3 Haiku. A lookup must
    // go by the id, as the name doesn't match it.
    EXPECT_EQ(Model::claudeInstant12().name, QStringLiteral("Claude 3 Haiku"));
}

TEST(ModelCatalogue, LocalVoiceRecords)
{
    const struct {
        Model model;
        const char *id, *name, *language;
        int speed, accuracy;
        const char* size;
        const char* hubFile; // nullptr: no download address
        bool experimental;
    } rows[] = {
        {Model::tiny(), "tiny", "Fast", "all", 10, 1, "75 MB", "ggml-tiny.bin", false},
        {Model::tinyEn(), "tiny.en", "Fast", "en", 10, 1, "75 MB", "ggml-tiny.en.bin", false},
        {Model::base(), "base", "Nano", "all", 9, 3, "150 MB", "ggml-base.bin", false},
        {Model::baseEn(), "base.en", "Nano", "en", 9, 3, "150 MB", "ggml-base.en.bin", false},
        {Model::small(), "small", "Standard", "all", 8, 5, "500 MB", "ggml-small.bin", false},
        {Model::smallEn(), "small.en", "Standard", "en", 8, 5, "500 MB", "ggml-small.en.bin", false},
        {Model::medium(), "medium", "Pro", "all", 6, 8, "1.5 GB", "ggml-medium.bin", false},
        {Model::mediumEn(), "medium.en", "Pro", "en", 6, 8, "1.5 GB", "ggml-medium.en.bin", false},
        {Model::mediumDistil(), "medium-distil", "Pro", "en", 7, 7, "800 MB", nullptr, true},
        {Model::large(), "large", "Vantor", "all", 5, 10, "3 GB", "ggml-large-v2.bin", false},
        {Model::largeV3(), "large-v3", "Vantor V3", "all", 5, 10, "3 GB", "ggml-large-v3.bin", true},
        {Model::largeDistil(), "large-distil", "Vantor", "en", 7, 8, "1.5 GB", nullptr, true},
        {Model::largeV3Turbo(), "large-v3-turbo", "Vantor V3 Turbo", "all", 8, 8, "1.6 GB", nullptr, true},
    };
    for (const auto& row : rows) {
        const Model& m = row.model;
        // Adds the row's id to each failure message in this pass, since the checks below print
        // values without saying which model they belong to.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(m.id, row.id);
        EXPECT_EQ(m.name, row.name);
        EXPECT_EQ(m.type, ModelType::voice);
        EXPECT_EQ(m.language, row.language);
        EXPECT_EQ(m.speed, row.speed);
        EXPECT_EQ(m.accuracy, row.accuracy);
        EXPECT_EQ(m.size, row.size);
        EXPECT_EQ(m.experimental, row.experimental);
        if (row.hubFile) {
            // This has to stop the test, because the next check dereferences the optional. The
            // rows after a failing one are then not checked.
            ASSERT_TRUE(m.hostURL.has_value());
            // Compares the end of the address, as its start depends on the host setting. For large
            // the hub file is ggml-large-v2.bin, although the local file is ggml-large.bin.
            EXPECT_TRUE(
                m.hostURL->endsWith(QStringLiteral("/whisper.cpp/resolve/main/%1?download=true").arg(row.hubFile)))
                << m.hostURL->toStdString();
        } else {
            EXPECT_FALSE(m.hostURL.has_value());
        }
        EXPECT_FALSE(m.modelID.has_value());
        EXPECT_FALSE(m.APIKey.has_value());
        EXPECT_FALSE(m.deprecated);
        EXPECT_EQ(m.provider.id, QStringLiteral("local"));
        EXPECT_EQ(m.format.id, QStringLiteral("local"));
        EXPECT_FALSE(m.completionPath.has_value());
    }
}

TEST(ModelCatalogue, DownloadAddressesFollowTheHostSettings)
{
    testsupport::resetUserDefaults();
    // The hub host ends in a slash and the download host does not; the expected addresses have a
    // single slash after the port in both cases.
    UserDefaults::current().setValue(SettingsKey::modelHubHost, QStringLiteral("http://127.0.0.1:9/"));
    UserDefaults::current().setValue(SettingsKey::modelDownloadHost, QStringLiteral("http://127.0.0.1:8"));
    // The model is built after the settings are changed, because the address is taken from them. A
    // model built earlier could still carry the old host.
    EXPECT_EQ(Model::large().hostURL.value_or(QString()),
              QStringLiteral("http://127.0.0.1:9/ggerganov/whisper.cpp/resolve/main/ggml-large-v2.bin?download=true"));
    // The fallback address uses the download host and the local file name, so it asks for
    // ggml-large.bin where the hub address above asks for ggml-large-v2.bin.
    EXPECT_EQ(Model::large().fallbackDownloadURL(), QStringLiteral("http://127.0.0.1:8/ggml-large.bin"));
    // The hub file has the suffix .Q4_K_M, which the model's id and local file name lack, so the
    // address can't be derived from the id alone.
    EXPECT_EQ(Model::mistral7bInstructV01().hostURL.value_or(QString()),
              QStringLiteral("http://127.0.0.1:9/TheBloke/Mistral-7B-Instruct-v0.1-GGUF/resolve/main/"
                             "mistral-7b-instruct-v0.1.Q4_K_M.gguf?download=true"));
    EXPECT_FALSE(Model::mediumDistil().hostURL.has_value());
    EXPECT_FALSE(Model::deepgramNova2().hostURL.has_value());
    // The voice detection model has its main address on the download host, not on the model hub.
    EXPECT_EQ(Model::vadV1().hostURL.value_or(QString()), QStringLiteral("http://127.0.0.1:8/vad-v1.onnx"));
    // The defaults outlive this test, and later tests in the same process would otherwise see
    // these local hosts.
    testsupport::resetUserDefaults();
}

// The folder name contains a space, which a URL writes as %20. A path taken from the encoded URL
// would name a folder that doesn't exist, so the path must hold the real space and still survive
// the trip through localURL.
TEST(ModelCatalogue, LocalPathIsTheNativePathWithARealSpace)
{
    ModelFolders folders;
    const QString path = Model::small().localPath();
    EXPECT_EQ(path, QDir(folders.modelsFolder()).filePath(QStringLiteral("ggml-small.bin")));
    EXPECT_TRUE(path.contains(QStringLiteral("Application Support")));
    EXPECT_FALSE(path.contains(QStringLiteral("%20")));
    EXPECT_EQ(Model::small().localURL().toLocalFile(), path);
}

TEST(ProviderModelLists, ChosenByExactProviderID)
{
    const auto language = ModelType::language;
    const auto voice = ModelType::voice;
    const QList<ModelID> openAI{{"gpt-4o-mini-2024-07-18", "GPT-4o-mini", language},
                                {"gpt-4o", "GPT-4o", language},
                                {"gpt-4-turbo-preview", "GPT-4 Turbo", language},
                                {"gpt-3.5-turbo", "GPT-3.5 Turbo", language},
                                {"whisper-1", "Whisper", voice}};
    const QList<ModelID> anthropic{{"claude-3-5-sonnet-20240620", "Claude 3.5 Sonnet", language},
                                   {"claude-3-opus-20240229", "Claude 3 Opus", language},
                                   {"claude-3-sonnet-20240229", "Claude 3 Sonnet", language},
                                   {"claude-3-haiku-20240307", "Claude 3 Haiku", language},
                                   {"claude-2.1", "Claude 2.1", language},
                                   {"claude-2.0", "Claude 2.0", language},
                                   {"claude-instant-1.2", "Claude Instant 1.2", language}};
    const QList<ModelID> groq{{"llama3-8b-8192", "Llama 3 8b", language},
                              {"llama3-70b-8192", "Llama 3 70b", language},
                              {"gemma-7b-it", "Gemma 7b", language},
                              {"gemma2-9b-it", "Gemma 9b", language},
                              {"mixtral-8x7b-32768", "Mixtral 8x7b", language},
                              {"llama-3.2-1b-preview", "Llama 3.2 1b", language},
                              {"llama-3.2-3b-preview", "Llama 3.2 3b", language},
                              {"llama-3.2-11b-text-preview", "Llama 3.2 11b", language},
                              {"llama-3.2-90b-text-preview", "Llama 3.2 90b", language},
                              {"whisper-large-v3", "Whisper Large V3", voice}};
    // Compares field by field as standard strings, so a failure prints the index and readable
    // text. The loop stops at the shorter list, because a size mismatch is reported without ending
    // the test and the index must stay in range.
    const auto same = [](const QList<ModelID>& got, const QList<ModelID>& expected) {
        EXPECT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i) {
            EXPECT_EQ(got[i].id.toStdString(), expected[i].id.toStdString()) << i;
            EXPECT_EQ(got[i].name.toStdString(), expected[i].name.toStdString()) << i;
            EXPECT_EQ(got[i].type, expected[i].type) << got[i].id.toStdString();
        }
    };
    same(openAIModelIDs(), openAI);
    same(anthropicModelIDs(), anthropic);
    same(groqModelIDs(), groq);
    // The shared constants are the same entries.
    EXPECT_EQ(openAI[0], ModelID::gpt4oMini());
    EXPECT_EQ(openAI[1], ModelID::gpt4o());
    EXPECT_EQ(openAI[2], ModelID::gpt4TurboPreview());
    EXPECT_EQ(openAI[4], ModelID::whisper1());
    EXPECT_EQ(groq[9], ModelID::whisperLargeV3());
    // This list is passed for each provider, but it should come back for "ollama" alone; the
    // others must answer with their fixed lists.
    const QList<ModelID> ollama{{"llama3", "llama3", ModelType::language}};
    EXPECT_EQ(providerModels("openai", ollama), openAIModelIDs());
    EXPECT_EQ(providerModels("anthropic", ollama), anthropicModelIDs());
    EXPECT_EQ(providerModels("groq", ollama), groqModelIDs());
    EXPECT_EQ(providerModels("ollama", ollama), ollama);
    EXPECT_TRUE(providerModels("ollama", {}).isEmpty());
    // The id is matched with case, so "OpenAI" is as unknown as "deepgram" and gives an empty
    // list.
    EXPECT_TRUE(providerModels("OpenAI", ollama).isEmpty());
    EXPECT_TRUE(providerModels("deepgram", ollama).isEmpty());
    // Clearing the returned list must leave the shared one with its five entries, so callers may
    // change what they get.
    QList<ModelID> copy = providerModels("openai", {});
    copy.clear();
    EXPECT_EQ(openAIModelIDs().size(), 5);
}

// The English variant is the ".en" partner where there is one, so tiny gives tiny.en; otherwise
// the model itself comes back, as for large. In these rows the multilingual variant has the part
// of the id before the first dot or hyphen, so large-v3-turbo gives large.
TEST(ModelManagerLookups, VariantsOfVoiceModels)
{
    ModelFolders folders;
    ModelManager manager;
    const struct {
        const char* model;
        const char* english;
        const char* multilingual;
    } cases[] = {
        {"tiny", "tiny.en", "tiny"},
        {"tiny.en", "tiny.en", "tiny"},
        {"large-v3", "large-v3", "large"},
        {"large", "large", "large"},
        {"medium-distil", "medium-distil", "medium"},
        {"large-v3-turbo", "large-v3-turbo", "large"},
        {"large-distil", "large-distil", "large"},
    };
    for (const auto& c : cases) {
        // The lookup result is dereferenced unchecked, so each id in the table must exist in the
        // catalogue.
        const Model model = *manager.voiceModel(QString::fromUtf8(c.model));
        EXPECT_EQ(manager.englishVariant(model).id, QString::fromUtf8(c.english)) << c.model;
        EXPECT_EQ(manager.multilingualVariant(model).id, QString::fromUtf8(c.multilingual)) << c.model;
    }
    // With no id there is no base name to look up, and the model must come back unchanged.
    Model empty = Model::small();
    empty.id.clear();
    EXPECT_EQ(manager.multilingualVariant(empty), empty);
    EXPECT_FALSE(manager.voiceModel("qz-deepgram-whisper-large"));
    // The voice count is 13 local and 1 cloud model, the language count 4 local and 7 cloud.
    // Together that makes 25, so three of the 28 models are in neither list.
    EXPECT_EQ(manager.allModels().size(), 28);
    EXPECT_EQ(manager.voiceModels().size(), 14);
    EXPECT_EQ(manager.languageModels().size(), 11);
    EXPECT_EQ(manager.languageModel("qz-gpt-4o")->name, QStringLiteral("GPT-4o"));
}

TEST(ModelManagerLookups, FolderScanMarksCatalogueFilesOnly)
{
    // The folder is filled before the manager is created, so its first state must already reflect
    // these files. Two of the six should count; the others are the voice detection file, a hidden
    // file, a text file and a model name the catalogue doesn't have.
    ModelFolders folders;
    folders.touchModelFile("ggml-small.bin");
    folders.touchModelFile("phi-2.Q4_K_M.gguf");
    folders.touchModelFile("vad-v1.onnx");
    folders.touchModelFile(".ggml-tiny.bin");
    folders.touchModelFile("notes.txt");
    folders.touchModelFile("ggml-unknown.bin");
    ModelManager manager;
    // A file found on disk is entered as 1.0 under the model's id, not under its file name.
    QHash<QString, double> expected{{"small", 1.0}, {"phi-2.Q4_K_M", 1.0}};
    EXPECT_EQ(manager.downloadState(), expected);
    EXPECT_EQ(ids(manager.voiceModelsOnDisk()), QStringList{"small"});
    EXPECT_EQ(ids(manager.downloadedLocalVoiceModels()), QStringList{"small"});
    EXPECT_EQ(ids(manager.downloadedLocalLanguageModels()), QStringList{"phi-2.Q4_K_M"});
    // With false the list holds just the model on disk; with true, as for the voice models below,
    // the cloud model joins it without any file.
    EXPECT_EQ(ids(manager.availableLanguageModels(false)), QStringList{"phi-2.Q4_K_M"});
    EXPECT_EQ(ids(manager.availableVoiceModels(true)), (QStringList{"small", "qz-deepgram-nova-2"}));
    EXPECT_TRUE(manager.hasDownloadedLocalVoiceModel());

    // A file removed by hand keeps its entry; one copied in is found by the next check.
    QFile::remove(QDir(folders.modelsFolder()).filePath("ggml-small.bin"));
    folders.touchModelFile("ggml-tiny.en.bin");
    EXPECT_TRUE(manager.isDownloaded(Model::tinyEn()));
    // This answers from the kept state, so it stays true for small although its file is gone by
    // now.
    EXPECT_TRUE(manager.isModelDownloaded(Model::small()));
    // Deleting through the manager must clear both the entry and the file, unlike the removal by
    // hand above.
    manager.deleteModelFile(Model::tinyEn());
    EXPECT_FALSE(manager.isModelDownloaded(Model::tinyEn()));
    EXPECT_FALSE(QFile::exists(Model::tinyEn().localPath()));
}

TEST(ModelFiles, FailedDeletesAndListingsAreReportedAndLogged)
{
    QTemporaryDir dir;
    CapturedReports reports;
    // Both captures must exist before the failing calls, or there would be nothing to compare.
    testsupport::LogCapture failures(QtCriticalMsg);
    deleteFile(dir.filePath("absent.bin"));
    EXPECT_TRUE(listDirectory(dir.filePath("absent")).isEmpty());
    // Stops the test on a wrong count, because the lines are indexed below.
    ASSERT_EQ(failures.lines.size(), 2);
    EXPECT_TRUE(failures.lines[0].startsWith("Could not delete file: ")) << failures.lines[0].toStdString();
    EXPECT_TRUE(failures.lines[1].startsWith("Could not get contents of directory "))
        << failures.lines[1].toStdString();
    ASSERT_EQ(reports.errors().size(), 2);
    // The logged delete failure is a prefix followed by the reported text, while the listing
    // failure is logged and reported in the same words.
    EXPECT_TRUE(failures.lines[0].endsWith(reports.errors()[0]));
    EXPECT_EQ(reports.errors()[1], failures.lines[1]);

    // A readable folder is no failure.
    EXPECT_TRUE(listDirectory(dir.path()).isEmpty());
    // An empty folder and a missing one both give an empty list, so the unchanged report count is
    // what tells them apart.
    EXPECT_EQ(reports.errors().size(), 2);
}
