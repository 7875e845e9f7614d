#pragma once

#include <QString>
#include <functional>
#include <optional>

// Where user data lives: <location>/sayloft, location = appFolderDirectory or Documents.
QString appFolderPath();
// The named subfolder of the application folder, created when missing; never fails.
QString appSubfolderPath(const QString& name);
QString speakersFolderPath();
// Makes sure the folder location exists; the application folder path, none on failure.
std::optional<QString> createAppFolder();
QString defaultAppFolderPath();
// Whether the folder at path already holds an application folder ("sayloft").
bool holdsAppFolder(const QString& path);

struct AppFolderMove {
    enum class Outcome {
        moved, // the folder and everything in it now lie in the new place
        switchedToExisting, // the destination held a "sayloft" folder: that one is used, nothing moved
        failed, // nothing changed; message says why
    };
    Outcome outcome = Outcome::failed;
    QString folder; // the application folder in force afterwards
    QString message; // for the user when failed; a note otherwise (may be empty)
};

// Moves the application folder into the folder at path (the folder becomes
// path/sayloft) and stores that location. When path already holds a "sayloft" folder,
// that folder is used and nothing is moved. A rename that cannot cross file systems
// becomes a copy, then the removal of the original; a copy that fails half-way is
// removed again and the original stays in force.
AppFolderMove moveAppFolder(const QString& path);

// Copies the folder tree at source to destination (which must not exist), then removes
// source. On a failed copy nothing of the copy is left and source is untouched; the
// error is returned. copyFile copies one file (QFile::copy unless given).
std::optional<QString> copyThenRemoveFolder(const QString& source, const QString& destination,
                                            const std::function<bool(const QString&, const QString&)>& copyFile = {});

// The models folder ($XDG_DATA_HOME/sayloft), created when missing.
QString modelsFolderPath();
