/*
 * Defines the built-in model catalogue and the rules that derive file names, paths, addresses,
 * labels and cloud traits from a model's fields. The static entries come from a few private
 * builders, one for each kind of model, and the list functions at the end gather them. Entries are
 * built anew on each call, and the builders for downloadable models read the host settings while
 * doing so. A changed host therefore shows in the next list, not in copies already taken.
 */
#include "models/Model.h"

#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "settings/UserDefaults.h"

#include <QDir>

QString modelTypeName(ModelType type)
{
    switch (type) {
    case ModelType::voice: return QStringLiteral("voice");
    case ModelType::language: return QStringLiteral("language");
    case ModelType::vad: return QStringLiteral("vad");
    case ModelType::segmentation: return QStringLiteral("segmentation");
    case ModelType::embedding: return QStringLiteral("embedding");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

ModelID ModelID::whisper1()
{
    // customModel compares this id to recognise a voice model; it does not look at the type given
    // here.
    return {QStringLiteral("whisper-1"), QStringLiteral("Whisper"), ModelType::voice};
}
ModelID ModelID::gpt4TurboPreview()
{
    return {QStringLiteral("gpt-4-turbo-preview"), QStringLiteral("GPT-4 Turbo"), ModelType::language};
}
ModelID ModelID::gpt4o()
{
    return {QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o"), ModelType::language};
}
ModelID ModelID::gpt4oMini()
{
    return {QStringLiteral("gpt-4o-mini-2024-07-18"), QStringLiteral("GPT-4o-mini"), ModelType::language};
}
ModelID ModelID::whisperLargeV3()
{
    return {QStringLiteral("whisper-large-v3"), QStringLiteral("Whisper Large V3"), ModelType::voice};
}

const QString& mistralPromptTemplate()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The [INST] marks are the instruction format of Mistral's models.
    static const QString text
        = QStringLiteral("[INST] {{ PROMPT }}{{ CONTEXT }} {{ EXAMPLES }}\n\nInput: {{ INPUT }} [/INST]");
    return text;
}

bool Model::operator==(const Model& o) const
{
    // Provider and format count by id alone, so a difference in their other fields goes unnoticed.
    // The key is compared too: a custom model differs from its earlier copy once its key has
    // arrived. A new field of Model needs a term here.
    return id == o.id && name == o.name && type == o.type && language == o.language && speed == o.speed
        && accuracy == o.accuracy && size == o.size && hostURL == o.hostURL && modelID == o.modelID
        && APIKey == o.APIKey && promptTemplate == o.promptTemplate && promptExampleTemplate == o.promptExampleTemplate
        && provider.id == o.provider.id && format.id == o.format.id && completionPath == o.completionPath
        && experimental == o.experimental && deprecated == o.deprecated && engine == o.engine;
}

QString Model::fileName() const
{
    // The id is part of the name on disk: base.en gives ggml-base.en.bin, phi-2.Q4_K_M gives
    // phi-2.Q4_K_M.gguf and vad-v1 gives vad-v1.onnx. Changing an id means that a file already
    // downloaded is no longer found.
    switch (type) {
    case ModelType::voice: return QStringLiteral("ggml-") + id + QStringLiteral(".bin");
    case ModelType::language: return id + QStringLiteral(".gguf");
    default: return id + QStringLiteral(".onnx");
    }
}

QUrl Model::localURL() const
{
    return QUrl::fromLocalFile(localPath());
}

QString Model::localPath() const
{
    return QDir::toNativeSeparators(QDir(applicationSupportFolderPath()).filePath(fileName()));
}

QString Model::fallbackDownloadURL() const
{
    QString host = UserDefaults::current().stringValue(SettingsKey::modelDownloadHost);
    // However many slashes end the setting, exactly one stands before the file name.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QLatin1Char('/') + fileName();
}

bool Model::isEnglishOnly() const
{
    return language == QLatin1String("en");
}

bool Model::isCloud() const
{
    // Anything not served by the local provider counts, so an Ollama model is a cloud model here
    // even when its server runs on this machine.
    return provider.id != ModelProvider::local().id;
}

bool Model::usesOwnKey() const
{
    // The provider is asked, not the format: claude3Sonnet speaks Anthropic's format but has
    // sayloft as provider, so the Anthropic test does not match it.
    return bearerProviderIDs().contains(provider.id) || provider.id == ModelProvider::anthropic().id;
}

bool Model::streamsLive() const
{
    // Decided by the format, which cloudVoice sets to Deepgram's while the provider is sayloft; a
    // test on the provider would miss these models.
    return format.id == ModelProvider::deepgram().id;
}

QString Model::displayName() const
{
    // The first match wins and gives a single suffix, so the order matters. medium-distil is also
    // English-only but reads "Pro (Lite)"; small.en reads "Standard (English)" and qz-gpt-4o reads
    // "GPT-4o (Cloud)".
    if (id.contains(QLatin1String("distil")))
        return name + QStringLiteral(" (Lite)");
    if (isEnglishOnly())
        return name + QStringLiteral(" (English)");
    if (provider.id != ModelProvider::local().id)
        return name
            + (provider.id == ModelProvider::ollama().id ? QStringLiteral(" (Ollama)") : QStringLiteral(" (Cloud)"));
    return name;
}

namespace {

QString hubURL(const QString& accountKey, const QString& repository, const QString& file)
{
    QString host = UserDefaults::current().stringValue(SettingsKey::modelHubHost);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // The account is looked up by its settings key, so hub accounts can change without touching
    // the entries. For tiny the part after host and account is
    // whisper.cpp/resolve/main/ggml-tiny.bin?download=true.
    return host + QLatin1Char('/') + UserDefaults::current().stringValue(accountKey) + QLatin1Char('/') + repository
        + QStringLiteral("/resolve/main/") + file + QStringLiteral("?download=true");
}

Model diarizationModel(const char* id, const char* name, ModelType type, int speed, int accuracy, const char* size)
{
    Model m;
    m.id = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.type = type;
    m.speed = speed;
    m.accuracy = accuracy;
    m.size = QString::fromUtf8(size);
    // Must follow id and type, because the address ends in fileName. With the default type, voice,
    // vad-v1 would ask for ggml-vad-v1.bin instead of vad-v1.onnx.
    m.hostURL = m.fallbackDownloadURL();
    return m;
}

Model localVoice(const char* id, const char* name, const char* language, int speed, int accuracy, const char* size,
                 const char* hubFile, bool experimental)
{
    Model m;
    m.id = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.type = ModelType::voice;
    m.language = QString::fromUtf8(language);
    m.speed = speed;
    m.accuracy = accuracy;
    m.size = QString::fromUtf8(size);
    // Without a hub file hostURL stays unset; fallbackDownloadURL can still form an address from
    // the id.
    if (hubFile)
        m.hostURL
            = hubURL(SettingsKey::modelHubWhisperAccount, QStringLiteral("whisper.cpp"), QString::fromUtf8(hubFile));
    m.experimental = experimental;
    return m;
}

Model cloudVoice(const char* id, const char* name, int speed, int accuracy, bool experimental)
{
    Model m;
    m.id = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.type = ModelType::voice;
    m.speed = speed;
    m.accuracy = accuracy;
    // Nothing is downloaded for a cloud model, hence the zero size and the unset hostURL.
    m.size = QStringLiteral("0 kB");
    m.provider = ModelProvider::sayloft();
    m.format = ModelProvider::deepgram();
    m.experimental = experimental;
    return m;
}

Model localLanguage(const char* id, const char* name, const char* language, int speed, int accuracy, const char* size,
                    const char* repository, const char* hubFile, const QString& promptTemplate,
                    const QString& exampleTemplate, bool experimental)
{
    Model m;
    m.id = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.type = ModelType::language;
    m.language = QString::fromUtf8(language);
    m.speed = speed;
    m.accuracy = accuracy;
    m.size = QString::fromUtf8(size);
    // The hub's file name is given apart from the id because the two can differ; on disk the name
    // from fileName applies.
    m.hostURL = hubURL(SettingsKey::modelHubGGUFAccount, QString::fromUtf8(repository), QString::fromUtf8(hubFile));
    // Both templates have to suit the model family, as each was trained on its own way of marking
    // instruction and answer.
    m.promptTemplate = promptTemplate;
    m.promptExampleTemplate = exampleTemplate;
    m.experimental = experimental;
    return m;
}

Model cloudLanguage(const char* id, const char* name, int speed, int accuracy, const ModelProvider& format,
                    const char* completionPath)
{
    Model m;
    m.id = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.type = ModelType::language;
    m.speed = speed;
    m.accuracy = accuracy;
    m.size = QStringLiteral("0 kB");
    m.provider = ModelProvider::sayloft();
    m.format = format;
    // The path belongs to the sayloft host and can carry a prefix for the format:
    // /anthropic/v1/messages here, against /v1/messages for a custom model that talks to Anthropic
    // directly.
    m.completionPath = QString::fromUtf8(completionPath);
    return m;
}

} // namespace

Model Model::vadV1()
{
    // The two numbers are speed and accuracy, in that order, as in the other builders.
    return diarizationModel("vad-v1", "Voice Detection", ModelType::vad, 10, 10, "2 MB");
}
Model Model::segV1()
{
    return diarizationModel("seg-v1", "Segmentation", ModelType::segmentation, 8, 8, "5 MB");
}
Model Model::embV1()
{
    return diarizationModel("emb-v1", "Embedding", ModelType::embedding, 8, 8, "5 MB");
}

Model Model::tiny()
{
    return localVoice("tiny", "Fast", "all", 10, 1, "75 MB", "ggml-tiny.bin", false);
}
Model Model::tinyEn()
{
    // For the .en entries the id already contains the suffix, so fileName yields the same name as
    // the hub file.
    return localVoice("tiny.en", "Fast", "en", 10, 1, "75 MB", "ggml-tiny.en.bin", false);
}
Model Model::base()
{
    return localVoice("base", "Nano", "all", 9, 3, "150 MB", "ggml-base.bin", false);
}
Model Model::baseEn()
{
    return localVoice("base.en", "Nano", "en", 9, 3, "150 MB", "ggml-base.en.bin", false);
}
Model Model::small()
{
    return localVoice("small", "Standard", "all", 8, 5, "500 MB", "ggml-small.bin", false);
}
Model Model::smallEn()
{
    return localVoice("small.en", "Standard", "en", 8, 5, "500 MB", "ggml-small.en.bin", false);
}
Model Model::medium()
{
    return localVoice("medium", "Pro", "all", 6, 8, "1.5 GB", "ggml-medium.bin", false);
}
Model Model::mediumEn()
{
    return localVoice("medium.en", "Pro", "en", 6, 8, "1.5 GB", "ggml-medium.en.bin", false);
}
Model Model::mediumDistil()
{
    // No hub file is named, so this entry has no hostURL. The "distil" in its id is what makes
    // displayName add "(Lite)".
    return localVoice("medium-distil", "Pro", "en", 7, 7, "800 MB", nullptr, true);
}
Model Model::large()
{
    // The hub file is ggml-large-v2.bin, but the id makes the local file ggml-large.bin.
    return localVoice("large", "Vantor", "all", 5, 10, "3 GB", "ggml-large-v2.bin", false);
}
Model Model::largeV3()
{
    return localVoice("large-v3", "Vantor V3", "all", 5, 10, "3 GB", "ggml-large-v3.bin", true);
}
Model Model::largeDistil()
{
    return localVoice("large-distil", "Vantor", "en", 7, 8, "1.5 GB", nullptr, true);
}
Model Model::largeV3Turbo()
{
    return localVoice("large-v3-turbo", "Vantor V3 Turbo", "all", 8, 8, "1.6 GB", nullptr, true);
}

Model Model::deepgramNova2()
{
    return cloudVoice("qz-deepgram-nova-2", "Nova 2", 10, 7, false);
}
Model Model::deepgramWhisperLarge()
{
    return cloudVoice("qz-deepgram-whisper-large", "Vantor Deepgram", 7, 9, true);
}

Model Model::mistral7bInstructV02()
{
    return localLanguage("mistral-7b-instruct-v0.2.Q4_K_M", "Standard v2", "en", 5, 7, "4.37 GB",
                         "Mistral-7B-Instruct-v0.2-GGUF", "mistral-7b-instruct-v0.2.Q4_K_M.gguf",
                         mistralPromptTemplate(), defaultPromptExampleTemplate, true);
}
Model Model::mistral7bInstructV01()
{
    // Here too the names differ: the hub file ends in .Q4_K_M.gguf, while the local one is
    // mistral-7b-instruct-v0.1.gguf.
    return localLanguage("mistral-7b-instruct-v0.1", "Standard v1", "en", 5, 6, "4.37 GB",
                         "Mistral-7B-Instruct-v0.1-GGUF", "mistral-7b-instruct-v0.1.Q4_K_M.gguf",
                         mistralPromptTemplate(), defaultPromptExampleTemplate, false);
}
Model Model::emGermanLeoMistral()
{
    // displayName adds a suffix for English but none for German, so the language is written into
    // the name itself.
    return localLanguage("em_german_leo_mistral.Q4_K_M", "Standard (German)", "de", 5, 7, "4.37 GB",
                         "em_german_leo_mistral-GGUF", "em_german_leo_mistral.Q4_K_M.gguf", germanPromptTemplate,
                         germanPromptExampleTemplate, true);
}
Model Model::phi2()
{
    return localLanguage("phi-2.Q4_K_M", "Nano", "en", 8, 4, "1.79 GB", "phi-2-GGUF", "phi-2.Q4_K_M.gguf",
                         phiPromptTemplate, phiPromptExampleTemplate, true);
}

Model Model::gpt4oMini()
{
    return cloudLanguage("qz-gpt-4o-mini", "GPT-4o mini", 9, 7, ModelProvider::openai(), "/v1/chat/completions");
}
Model Model::gpt4o()
{
    return cloudLanguage("qz-gpt-4o", "GPT-4o", 8, 8, ModelProvider::openai(), "/v1/chat/completions");
}
Model Model::gpt35Turbo()
{
    return cloudLanguage("qz-gpt-3.5-turbo", "GPT-3.5 Turbo", 9, 6, ModelProvider::openai(), "/v1/chat/completions");
}
Model Model::claude3Sonnet()
{
    return cloudLanguage("qz-claude-3-sonnet", "Claude 3 Sonnet", 7, 8, ModelProvider::anthropic(),
                         "/anthropic/v1/messages");
}
Model Model::claude35Sonnet()
{
    return cloudLanguage("qz-claude-3-5-sonnet", "Claude 3.5 Sonnet", 8, 9, ModelProvider::anthropic(),
                         "/anthropic/v1/messages");
}
Model Model::claudeInstant12()
{
    return cloudLanguage("qz-claude-instant-1.2", "Claude 3 Haiku", 9, 6, ModelProvider::anthropic(),
                         "/anthropic/v1/messages");
}
Model Model::groqLlama3_8b()
{
    return cloudLanguage("qz-groq-llama-3-8b", "Llama 3 8b", 10, 5, ModelProvider::groq(), "/groq/v1/chat/completions");
}

QList<Model> localVoiceModels()
{
    // A static entry shows up in the catalogue only if one of these list functions names it;
    // defining it above is not enough.
    return {Model::large(),   Model::medium(),      Model::mediumEn(),    Model::small(),  Model::smallEn(),
            Model::base(),    Model::baseEn(),      Model::tiny(),        Model::tinyEn(), Model::largeV3Turbo(),
            Model::largeV3(), Model::largeDistil(), Model::mediumDistil()};
}

QList<Model> cloudVoiceModels()
{
    return {Model::deepgramNova2()};
}

QList<Model> localLanguageModels()
{
    return {Model::mistral7bInstructV02(), Model::mistral7bInstructV01(), Model::emGermanLeoMistral(), Model::phi2()};
}

QList<Model> cloudLanguageModels()
{
    return {Model::gpt4oMini(),      Model::gpt4o(),           Model::gpt35Turbo(),   Model::claude3Sonnet(),
            Model::claude35Sonnet(), Model::claudeInstant12(), Model::groqLlama3_8b()};
}

QString applicationSupportFolderPath()
{
    // localPath goes through here, so this folder decides where a model's file is looked for.
    return modelsFolderPath();
}
