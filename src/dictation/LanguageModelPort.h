#pragma once

// The rewrite by a language model: cloud chat or the local model.

#include "core/Result.h"
#include "models/Model.h"
#include "modes/Mode.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Why a language model gave no answer: no key to send with (nothing was sent), or the
// model did not answer.
struct LanguageModelError {
    enum class Kind { missingKey, noAnswer };
    Kind kind = Kind::noAnswer;
    QString message;
};

// The language-model step: cloud chat or the local model.
class LanguageModelPort {
public:
    virtual ~LanguageModelPort() = default;
    virtual void loadLocal(const Model& model, std::function<void(std::optional<QString> error)> done) = 0;
    // chunk gets the text so far; done gets the full answer or an error. loftMode: the
    // prompt already holds the user's message.
    virtual void completeCloud(const Model& model, bool loftMode, const QString& prompt,
                               const QList<PromptExample>& examples, const QString& text,
                               std::function<void(const QString&)> chunk,
                               std::function<void(Result<QString, LanguageModelError>)> done)
        = 0;
    virtual void completeLocal(const QString& prompt, std::function<void(const QString&)> token,
                               std::function<void(Result<QString, LanguageModelError>)> done)
        = 0;
};
