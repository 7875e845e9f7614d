#pragma once

#include <QString>
#include <optional>

// Where user data lives: <location>/sayloft, location = appFolderDirectory or Documents.
QString appFolderPath();
// The named subfolder of the application folder, created when missing; never fails.
QString appSubfolderPath(const QString& name);
QString speakersFolderPath();
// Makes sure the folder location exists; the application folder path, none on failure.
std::optional<QString> createAppFolder();
QString defaultAppFolderPath();
// Moves the application folder into the folder at path and stores that location.
void moveAppFolder(const QString& path);

// The models folder ($XDG_DATA_HOME/sayloft), created when missing.
QString modelsFolderPath();
