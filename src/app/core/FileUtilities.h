#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Where user data lives: <location>/sayloft, location = appFolderDirectory or Documents.
QString appFolderURL();
// The named subfolder of the application folder, created when missing; never fails.
QString appSubfolderURL(const QString& name);
QString speakersFolderURL();
// Makes sure the folder location exists; the application folder path, none on failure.
std::optional<QString> createAppFolder();
QString defaultAppFolderPath();
// Moves the application folder into the folder at path and stores that location.
void moveAppFolder(const QString& path);

// The models folder ($XDG_DATA_HOME/sayloft), created when missing.
QString modelsFolderURL();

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
