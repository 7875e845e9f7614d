#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

// One example pair given with a prompt.
struct PromptExample {
    QUuid id;
    QString input;
    QString output;

    static PromptExample make(const QString& input, const QString& output);
    bool operator==(const PromptExample&) const = default;
    // The upper-case 8-4-4-4-12 text of id.
    QString idText() const;
};

// A built-in prompt preset; never stored.
struct Prompt {
    QString id;
    QString name;
    QString content;
    QString description;
    QList<PromptExample> examples;
};

inline const QString defaultContextTemplate
    = QStringLiteral("Use the copied text as context to complete this task.\n\nCopied text: ");

// A named preset of how one dictation is done; stored as modes/<key>.json.
struct Mode {
    QString key = QStringLiteral("default");
    QString name = QStringLiteral("Default");
    QString description;
    QString voiceModelID = QStringLiteral("small");
    QString language = QStringLiteral("en");
    bool translateToEnglish = false;
    bool literalPunctuation = false;
    bool realtimeOutput = false;
    bool languageModelEnabled = false;
    QString languageModelID = QStringLiteral("mistral-7b-instruct-v0.1");
    QString prompt;
    QList<PromptExample> promptExamples;
    QString contextTemplate = defaultContextTemplate;
    bool useSystemAudio = false;
    bool diarize = false;
    bool adjustOutputVolume = false;
    bool contextFromSelection = false;
    bool contextFromClipboard = false;
    bool contextFromActiveApplication = false;
    QStringList activationApps;
    QStringList activationSites;
    qint64 version = 1;

    bool operator==(const Mode&) const = default;

    static const Mode& defaultMode();

    // Every field under its own name.
    nlohmann::json toJSON() const;
    // Lenient reading of a mode file: a value of the wrong type takes the default mode's
    // value. Text that is not a JSON object with a string "key" gives nothing.
    static std::optional<Mode> fromFileText(const QByteArray& text);
    // Strict decoding: every field present with its type.
    static std::optional<Mode> fromJSONStrict(const nlohmann::json& json);

    QVariantMap toVariantMap() const;

    // Appends the application to activationApps; false, and nothing changes, when the name
    // is empty or already listed.
    bool addActivationApp(const QString& name);
};
