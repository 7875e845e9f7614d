#pragma once

#include "dictation/DictationPorts.h"

#include <QObject>

class CloudState;
class LlamaState;

// The language models of the rewrite step: the local model through llama.cpp (loaded and
// asked on the thread pool, answers handed back on the main thread) and cloud chat.
class LanguageModelEngines final : public QObject, public LanguageModelPort {
public:
    // cloud may be null: cloud chat then fails with an error.
    LanguageModelEngines(LlamaState& llama, CloudState* cloud, QObject* parent = nullptr);

    void loadLocal(const Model& model, std::function<void(std::optional<QString> error)> done) override;
    void completeCloud(const Model& model, bool loftMode, const QString& prompt, const QList<PromptExample>& examples,
                       const QString& text, std::function<void(const QString&)> chunk,
                       std::function<void(Result<QString, LanguageModelError>)> done) override;
    void completeLocal(const QString& prompt, std::function<void(const QString&)> token,
                       std::function<void(Result<QString, LanguageModelError>)> done) override;

private:
    LlamaState& llama_;
    CloudState* cloud_;
};
