#pragma once

#include "engines/IntelligenceProvider.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// Kinds of model files and services.
enum class ModelType { voice, language, vad, segmentation, embedding };
enum class EngineType { ggml, ax };

QString modelTypeName(ModelType type);

// A model named on a provider's side (the custom-model picker's entries).
struct ModelID {
    QString id;
    QString name;
    ModelType type = ModelType::language;

    bool operator==(const ModelID&) const = default;

    static ModelID whisper1();
    static ModelID gpt4TurboPreview();
    static ModelID gpt4o();
    static ModelID gpt4oMini();
    static ModelID whisperLargeV3();
};

// Who serves a model, and whose request format it speaks. Only the id is compared.
using ModelProvider = IntelligenceProvider;

inline const QString defaultPromptTemplate
    = QStringLiteral("{{ PROMPT }}{{ CONTEXT }} {{ EXAMPLES }}\n\nInput: {{ INPUT }}");
inline const QString defaultPromptExampleTemplate
    = QStringLiteral("\n\nInput: {{ EXAMPLE_INPUT }}\nOutput: {{ EXAMPLE_OUTPUT }}");
const QString& mistralPromptTemplate();
inline const QString germanPromptTemplate = QStringLiteral(
    "Du bist ein hilfreicher Assistent. {{ PROMPT }}{{ CONTEXT }} {{ EXAMPLES }} USER: {{ INPUT }} ASSISTANT:");
inline const QString germanPromptExampleTemplate
    = QStringLiteral("USER: {{ EXAMPLE_INPUT }}\nASSISTANT: {{ EXAMPLE_OUTPUT }}");
inline const QString phiPromptTemplate
    = QStringLiteral("{{ PROMPT }}\n{{ CONTEXT }}\n{{ EXAMPLES }}\nInstruct: {{ INPUT }}\nOutput:");
inline const QString phiPromptExampleTemplate
    = QStringLiteral("\"\n\nInstruct: {{ EXAMPLE_INPUT }}\nOutput: {{ EXAMPLE_OUTPUT }}\"");

// One catalogue entry: a local model file or a cloud model.
struct Model {
    QString id;
    QString name;
    ModelType type = ModelType::voice;
    QString language = QStringLiteral("all");
    int speed = 0;
    int accuracy = 0;
    QString size;
    std::optional<QString> hostURL;
    std::optional<QString> modelID;
    std::optional<QString> APIKey; // a user secret: never logged
    QString promptTemplate = defaultPromptTemplate;
    QString promptExampleTemplate = defaultPromptExampleTemplate;
    ModelProvider provider = ModelProvider::local();
    ModelProvider format = ModelProvider::local();
    std::optional<QString> completionPath;
    bool experimental = false;
    bool deprecated = false;
    EngineType engine = EngineType::ggml;

    bool operator==(const Model& other) const;

    QString fileName() const;
    // The model's file in the models folder.
    QUrl localURL() const;
    // The native file system path of localURL.
    QString localPath() const;
    // The file on the makers' model host.
    QString fallbackDownloadURL() const;
    bool isEnglishOnly() const;
    bool isCloud() const;
    // Its requests carry the user's own API key (a custom model of a key-holding provider).
    bool usesOwnKey() const;
    // Recognises while recording, over a live socket, when its mode asks for live output
    // (Deepgram's format: Nova 2).
    bool streamsLive() const;
    QString displayName() const;

    // Built-in entries.
    static Model vadV1();
    static Model segV1();
    static Model embV1();
    static Model tiny();
    static Model tinyEn();
    static Model base();
    static Model baseEn();
    static Model small();
    static Model smallEn();
    static Model medium();
    static Model mediumEn();
    static Model mediumDistil();
    static Model large();
    static Model largeV3();
    static Model largeDistil();
    static Model largeV3Turbo();
    static Model deepgramNova2();
    static Model deepgramWhisperLarge();
    static Model mistral7bInstructV02();
    static Model mistral7bInstructV01();
    static Model emGermanLeoMistral();
    static Model phi2();
    static Model gpt4oMini();
    static Model gpt4o();
    static Model gpt35Turbo();
    static Model claude3Sonnet();
    static Model claude35Sonnet();
    static Model claudeInstant12();
    static Model groqLlama3_8b();
};

// Catalogue lists in display order. Download addresses follow the host settings at the
// time of the call.
QList<Model> cloudVoiceModels();
QList<Model> localVoiceModels();
QList<Model> cloudLanguageModels();
QList<Model> localLanguageModels();

// The models folder, created when missing.
QString applicationSupportFolderPath();
