#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// Where a cloud model lives (host without scheme) and, as a model's format, which request
// format it speaks. Identified by id. Hosts come from the stored settings when asked for.
struct IntelligenceProvider {
    QString id;
    QString name;
    QString host;

    bool operator==(const IntelligenceProvider& other) const { return id == other.id; }

    static IntelligenceProvider sayloft();
    static IntelligenceProvider groq();
    static IntelligenceProvider anthropic();
    static IntelligenceProvider deepgram();
    static IntelligenceProvider openai();
    static IntelligenceProvider ollama();
    static IntelligenceProvider local();
};

// Providers whose API key travels as a bearer token.
const QStringList& bearerProviderIDs();
// The makers' service and OpenAI.
QList<IntelligenceProvider> cloudProviderList();

struct IntelligenceModel {
    QString id;
    QString name;
};

// One message of a chat request. "name" is written only when present.
struct ChatMessage {
    QString role;
    QString content;
    std::optional<QString> name;

    bool operator==(const ChatMessage&) const = default;
};

// The body of a chat request; "system" and "max_tokens" are written only when present.
struct ChatBody {
    QString model;
    std::vector<ChatMessage> messages;
    bool stream = true;
    std::optional<QString> system;
    std::optional<int> max_tokens;
};

// Encoding keeps the field order above.
nlohmann::ordered_json toJSON(const ChatMessage& message);
nlohmann::ordered_json toJSON(const ChatBody& body);
QByteArray encodeChatBody(const ChatBody& body);
// Requires "role" and "content" (strings); reads "name" when it is a string.
std::optional<ChatMessage> decodeChatMessage(const nlohmann::json& value);

// One chunk of an OpenAI-style streamed answer (declared for that format; the chat client
// reads the stream as plain JSON values).
struct ChatStreamContent {
    QString content;
};
struct ChatStreamChoice {
    ChatStreamContent delta;
};
struct ChatStreamCompletionResponse {
    QString id;
    std::vector<ChatStreamChoice> choices;
};
