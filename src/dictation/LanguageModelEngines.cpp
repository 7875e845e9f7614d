/*
 * Hands prompts to a model on this machine or to cloud chat, and turns what comes back into the
 * dictation's own result type. Local work leaves the calling thread, so its callbacks are posted
 * to this object and run from its thread's event loop. Cloud callbacks are passed on directly,
 * with only their arguments adapted. Both engines are borrowed, not owned.
 */
#include "dictation/LanguageModelEngines.h"

#include "engines/CloudState.h"
#include "engines/LlamaState.h"
#include "models/ChatModelFor.h"

#include <QPointer>
#include <QThreadPool>
#include <exception>

LanguageModelEngines::LanguageModelEngines(LlamaState& llama, CloudState* cloud, QObject* parent)
    : QObject(parent)
    , llama_(llama)
    , cloud_(cloud)
{
}

void LanguageModelEngines::loadLocal(const Model& model, std::function<void(std::optional<QString>)> done)
{
    const QString path = model.localPath();
    QPointer<LanguageModelEngines> self(this);
    // The job holds a plain pointer, so the LlamaState must outlive a load in progress; self only
    // tells whether a receiver is left for the answer.
    LlamaState* llama = &llama_;
    QThreadPool::globalInstance()->start([self, llama, path, done] {
        std::optional<QString> error;
        try {
            llama->loadModel(path);
        } catch (const std::exception& e) {
            // The two-argument arg() fills both places in one pass, so a path that itself contains
            // %2 stays as it is.
            error = QStringLiteral("Could not load %1: %2").arg(path, QString::fromUtf8(e.what()));
        }
        // done is queued because this runs on a pool thread. An empty optional means the model
        // loaded.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [done, error] { done(error); }, Qt::QueuedConnection);
    });
}

void LanguageModelEngines::completeCloud(const Model& model, bool loftMode, const QString& prompt,
                                         const QList<PromptExample>& examples, const QString& text,
                                         std::function<void(const QString&)> chunk,
                                         std::function<void(Result<QString, LanguageModelError>)> done)
{
    if (!cloud_) {
        // This failure is reported before completeCloud returns, so a caller must be ready for
        // done to run inside the call.
        done(Result<QString, LanguageModelError>::failure(
            {LanguageModelError::Kind::noAnswer, QStringLiteral("No cloud chat client is available")}));
        return;
    }
    std::vector<ChatExample> chatExamples;
    for (const PromptExample& e : examples)
        chatExamples.push_back(ChatExample{e.input, e.output});
    // The dictation's own model and mode, not whatever mode is active by now.
    cloud_->complete(
        chatModelFor(model), loftMode, prompt, chatExamples, text,
        [chunk](const QString& soFar, const QString&) { chunk(soFar); },
        [done](const QString& answer) { done(Result<QString, LanguageModelError>::success(answer)); },
        [done](const ChatError& error) {
            // Without the account key nothing was sent.
            const auto kind = error.kind == ChatError::Kind::noAccountKey ? LanguageModelError::Kind::missingKey
                                                                          : LanguageModelError::Kind::noAnswer;
            done(Result<QString, LanguageModelError>::failure({kind, error.message}));
        });
}

void LanguageModelEngines::completeLocal(const QString& prompt, std::function<void(const QString&)> token,
                                         std::function<void(Result<QString, LanguageModelError>)> done)
{
    // The handlers run on the pool's thread: the main thread gets each one queued.
    QPointer<LanguageModelEngines> self(this);
    auto onMain = [self](std::function<void()> call) {
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(call), Qt::QueuedConnection);
    };
    // The texts are captured by value, since the queued calls run after the handlers' references
    // have ended. Posted calls keep their order, so a piece queued before the answer reaches token
    // before done runs.
    llama_.completeInBackground(
        prompt, [onMain, token](const QString& soFar, const QString&) { onMain([token, soFar] { token(soFar); }); },
        [onMain, done](const QString& answer) {
            onMain([done, answer] { done(Result<QString, LanguageModelError>::success(answer)); });
        },
        [onMain, done](const QString& error) {
            onMain([done, error] {
                done(Result<QString, LanguageModelError>::failure({LanguageModelError::Kind::noAnswer, error}));
            });
        });
}
