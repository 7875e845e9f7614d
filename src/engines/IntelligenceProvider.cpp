/*
 * Builds the provider descriptions, and converts chat bodies to JSON and single messages both
 * ways. The factories with a host setting read it on each call, so a provider made earlier keeps
 * the host it was made with. For a request, encodeChatBody goes through the two toJSON overloads,
 * the outer one calling the inner one for each message.
 */
#include "engines/IntelligenceProvider.h"

#include "settings/UserDefaults.h"

namespace {

QString storedHost(const char* key)
{
    return UserDefaults::current().stringValue(QString::fromLatin1(key));
}

// get throws on any other type, so callers check is_string first.
QString fromJSONString(const nlohmann::json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

IntelligenceProvider IntelligenceProvider::sayloft()
{
    return {QStringLiteral("sayloft"), QStringLiteral("sayloft"), storedHost(SettingsKey::sayloftServiceHost)};
}

IntelligenceProvider IntelligenceProvider::groq()
{
    return {QStringLiteral("groq"), QStringLiteral("Groq"), storedHost(SettingsKey::groqHost)};
}

IntelligenceProvider IntelligenceProvider::anthropic()
{
    return {QStringLiteral("anthropic"), QStringLiteral("Anthropic"), storedHost(SettingsKey::anthropicHost)};
}

IntelligenceProvider IntelligenceProvider::deepgram()
{
    return {QStringLiteral("deepgram"), QStringLiteral("Deepgram"), storedHost(SettingsKey::deepgramHost)};
}

IntelligenceProvider IntelligenceProvider::openai()
{
    return {QStringLiteral("openai"), QStringLiteral("OpenAI"), storedHost(SettingsKey::openAIHost)};
}

IntelligenceProvider IntelligenceProvider::ollama()
{
    return {QStringLiteral("ollama"), QStringLiteral("Ollama"), storedHost(SettingsKey::ollamaHost)};
}

IntelligenceProvider IntelligenceProvider::local()
{
    return {QStringLiteral("local"), QStringLiteral("Local"), QString()};
}

const QStringList& bearerProviderIDs()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const QStringList ids{QStringLiteral("openai"), QStringLiteral("groq")};
    return ids;
}

QList<IntelligenceProvider> cloudProviderList()
{
    return {IntelligenceProvider::sayloft(), IntelligenceProvider::openai()};
}

nlohmann::ordered_json toJSON(const ChatMessage& message)
{
    // The ordered type keeps the keys as they are added, where plain json would sort them by name.
    nlohmann::ordered_json out;
    out["role"] = message.role.toStdString();
    out["content"] = message.content.toStdString();
    if (message.name)
        out["name"] = message.name->toStdString();
    return out;
}

nlohmann::ordered_json toJSON(const ChatBody& body)
{
    nlohmann::ordered_json out;
    out["model"] = body.model.toStdString();
    auto messages = nlohmann::ordered_json::array();
    for (const auto& message : body.messages)
        messages.push_back(toJSON(message));
    out["messages"] = std::move(messages);
    out["stream"] = body.stream;
    // Unset options are left out entirely rather than sent as null.
    if (body.system)
        out["system"] = body.system->toStdString();
    if (body.max_tokens)
        out["max_tokens"] = *body.max_tokens;
    return out;
}

QByteArray encodeChatBody(const ChatBody& body)
{
    return QByteArray::fromStdString(toJSON(body).dump());
}

std::optional<ChatMessage> decodeChatMessage(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto role = value.find("role");
    auto content = value.find("content");
    // Both fields must be present as strings; a message whose content is null or an array gives
    // nullopt.
    if (role == value.end() || content == value.end() || !role->is_string() || !content->is_string())
        return std::nullopt;
    ChatMessage message{fromJSONString(*role), fromJSONString(*content), std::nullopt};
    // A name of another type is ignored and the message is kept.
    if (auto name = value.find("name"); name != value.end() && name->is_string())
        message.name = fromJSONString(*name);
    return message;
}
