/*
 * Converts a configuration to JSON and back under the same five keys; APIKey goes out as held, so
 * blanking it is up to the caller.
 */
#include "models/ModelConfiguration.h"

nlohmann::json ModelConfiguration::toJSON() const
{
    return nlohmann::json{
        {"APIKey", APIKey.toStdString()},         {"id", id.toStdString()},
        {"modelID", modelID.toStdString()},       {"name", name.toStdString()},
        {"providerID", providerID.toStdString()},
    };
}

ModelConfiguration ModelConfiguration::fromJSONText(const QByteArray& text)
{
    // With exceptions off, malformed text gives a discarded value, which is no object, so all five
    // fields read as "".
    const nlohmann::json json = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    auto field = [&](const char* key) {
        if (json.is_object()) {
            const auto it = json.find(key);
            if (it != json.end() && it->is_string())
                return QString::fromStdString(it->get<std::string>());
        }
        return QString();
    };
    // Positional: this order must follow the struct's declaration, since swapped strings would
    // still compile.
    return {field("id"), field("name"), field("providerID"), field("modelID"), field("APIKey")};
}
