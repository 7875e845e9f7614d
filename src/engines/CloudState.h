#pragma once

#include "engines/CloudHosts.h"
#include "engines/IntelligenceProvider.h"

#include <QNetworkRequest>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class ServiceAccount;

// What the chat client reads of a language model of the catalogue.
struct ChatModel {
    QString id;
    std::optional<QString> modelID;
    std::optional<QString> APIKey;
    IntelligenceProvider provider; // where the request goes
    IntelligenceProvider format; // "anthropic" for the messages format, else chat completions
    std::optional<QString> completionPath;
};

// One example pair of a mode's prompt.
struct ChatExample {
    QString input;
    QString output;
};

// The active mode's language model, as the mode manager knows it.
class ChatModelSource {
public:
    virtual ~ChatModelSource() = default;
    virtual std::optional<ChatModel> activeLanguageModel() const = 0;
    virtual bool isLoftModeActive() const = 0;
};

// A chat request that produced no answer. Nothing of it is to be pasted.
struct ChatError {
    enum class Kind {
        noModel, // the active mode has no language model
        connection, // no answer from the provider (refused, reset, timed out)
        service, // the provider answered an error (status outside 200-299, or an error event)
        noAccountKey, // the makers' service needs the account key, and none is stored: nothing was sent
    };
    Kind kind = Kind::service;
    int statusCode = 0;
    QString message; // user-facing text
};

// Sends the rewriting request of a dictation to a cloud (or Ollama) chat model and streams
// the answer back. Handlers run on the main thread; each request ends in exactly one of
// onComplete or onError.
class CloudState : public QObject {
    Q_OBJECT
public:
    using ChunkHandler = std::function<void(const QString& accumulated, const QString& delta)>;
    using CompleteHandler = std::function<void(const QString& answer)>;
    using ErrorHandler = std::function<void(const ChatError& error)>;

    CloudState(ChatModelSource& modeManager, ServiceAccount& account, QObject* parent = nullptr);

    // With the active mode's language model.
    void complete(const QString& prompt, const std::vector<ChatExample>& examples, const QString& text,
                  ChunkHandler onChunk, CompleteHandler onComplete, ErrorHandler onError = {});
    // With the given model; loftMode: the prompt already holds the user's message.
    void complete(const ChatModel& model, bool loftMode, const QString& prompt,
                  const std::vector<ChatExample>& examples, const QString& text, ChunkHandler onChunk,
                  CompleteHandler onComplete, ErrorHandler onError = {});

    ChatBody makeOpenAIBody(const ChatModel& model, const QString& prompt, const std::vector<ChatExample>& examples,
                            const QString& text) const;
    ChatBody makeAnthropicBody(const ChatModel& model, const QString& prompt, const std::vector<ChatExample>& examples,
                               const QString& text) const;
    ChatBody makeAnthropicBody(const ChatModel& model, const QString& prompt, const std::vector<ChatExample>& examples,
                               const QString& text, bool loftMode) const;
    QNetworkRequest makeRequest(const ChatModel& model) const;

private:
    void send(const ChatModel& model, bool loftMode, const QString& prompt, const std::vector<ChatExample>& examples,
              const QString& text, ChunkHandler onChunk, CompleteHandler onComplete, ErrorHandler onError);

    ChatModelSource& modeManager_;
    ServiceAccount& account_;
};
