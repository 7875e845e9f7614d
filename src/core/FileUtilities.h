#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// JSON text with keys sorted at every level, two-space indent, "key" : value and
// escaped slashes (the format of every JSON file the application writes).
std::string encodePrettyJSON(const nlohmann::json& value);

struct FileWriteError {
    QString message;
};

// Writes atomically (temporary file, then rename). Returns an error on failure.
std::optional<FileWriteError> writeFileAtomically(const QString& path, const QByteArray& bytes);
std::optional<FileWriteError> writeJSON(const nlohmann::json& value, const QString& path);

// A name that becomes a file name: no separators, no leading dot, no "..", NUL or controls.
bool isSafeFileNameComponent(const QString& name);
