#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engines/LlamaContext.h"

// The single owner of the local language model: loads a GGUF model and answers one
// prompt at a time with greedy decoding, reporting the answer as it grows.
class LlamaState : public QObject {
    Q_OBJECT
    Q_PROPERTY(ModelState currentState READ currentState NOTIFY currentStateChanged)
public:
    enum class ModelState { initializing, processing };
    Q_ENUM(ModelState)

    static constexpr double NS_PER_S = 1e9;

    explicit LlamaState(QObject* parent = nullptr);
    ~LlamaState() override;

    ModelState currentState() const;

    // Loads the model file (Model.localPath of the language model) afresh, also when it is
    // the one already loaded. Blocks the calling thread. Throws LlamaError; the previous
    // context then stays.
    void loadModel(const QString& modelPath);

    // Uses an already made completion source for the given model path.
    void adoptContext(std::shared_ptr<CompletionSource> context, const QString& modelPath);

    using TokenHandler = std::function<void(const QString& answerSoFar, const QString& piece)>;
    using CompleteHandler = std::function<void(const QString& answer)>;
    using FailureHandler = std::function<void(const QString& error)>;

    // Runs one completion on the calling thread (never the main thread: it blocks until
    // the answer is complete). The handlers run on that thread. Never throws; without a
    // loaded model it logs and calls onFailure instead of onComplete.
    void complete(const QString& prompt, const TokenHandler& onToken, const CompleteHandler& onComplete,
                  const FailureHandler& onFailure = {});

    // complete() on the global thread pool.
    void completeInBackground(const QString& prompt, TokenHandler onToken, CompleteHandler onComplete,
                              FailureHandler onFailure = {});

    // Whitespace trimmed from both ends, then U+0022 and U+0027 from both ends.
    static QString trimResult(const QString& text);

signals:
    void currentStateChanged();

private:
    void setCurrentState(ModelState state);

    mutable std::mutex mutex_;
    std::optional<QString> model_;
    std::shared_ptr<CompletionSource> llamaContext_;
    ModelState currentState_ = ModelState::initializing;
};
