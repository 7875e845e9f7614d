#pragma once

#include <QString>
#include <type_traits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

template <class Json>
concept PrettyJSONValue = std::is_same_v<Json, nlohmann::json> || std::is_same_v<Json, nlohmann::ordered_json>;

// JSON text with two-space indent, "key" : value, escaped slashes and UTF-8 as is (the
// format of every JSON file the application writes). Keys come sorted at every level
// from nlohmann::json and in the object's own order from nlohmann::ordered_json.
// Defined for those two types.
template <PrettyJSONValue Json> std::string encodePrettyJSON(const Json& value);

struct FileWriteError {
    QString message;
};

// Writes atomically (temporary file, then rename). Returns an error on failure.
std::optional<FileWriteError> writeFileAtomically(const QString& path, const QByteArray& bytes);
std::optional<FileWriteError> writeJSON(const nlohmann::json& value, const QString& path);

// A name that becomes a file name: no separators, no leading dot, no "..", NUL or controls.
bool isSafeFileNameComponent(const QString& name);
