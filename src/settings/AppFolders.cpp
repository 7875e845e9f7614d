/*
 * Works out where the user's app folder lies and moves it to another place. App folder paths start
 * from folderLocation(), which reads the stored setting on each call, so writing that setting is
 * what switches the app over. moveAppFolder() therefore writes it last, once the folder at the new
 * place is complete: by a rename if possible, else by copyThenRemoveFolder(). Models live apart in
 * the data folder and are not moved.
 */
#include "settings/AppFolders.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString folderLocation()
{
    const QVariant stored = UserDefaults::current().storedValue(SettingsKey::appFolderDirectory);
    // A value of another type or an empty string counts as unset and falls back to Documents.
    if (stored.isValid() && stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QString appFolderPath()
{
    return QDir(folderLocation()).filePath(QStringLiteral("sayloft"));
}

QString appSubfolderPath(const QString& name)
{
    const QString path = QDir(appFolderPath()).filePath(name);
    if (!QFileInfo::exists(path)) {
        // A failure is only logged; the caller gets the path even if no folder exists there.
        if (!QDir().mkpath(path))
            qCCritical(lcSettings).noquote() << QStringLiteral("Could not create directory at ") + path;
    }
    return path;
}

QString speakersFolderPath()
{
    return appSubfolderPath(QStringLiteral("speakers"));
}

std::optional<QString> createAppFolder()
{
    // Only the parent location is created, so the returned path may not exist yet; moveAppFolder()
    // checks for that itself.
    const QString location = folderLocation();
    if (!QFileInfo::exists(location)) {
        if (!QDir().mkpath(location)) {
            qCCritical(lcSettings).noquote()
                << QStringLiteral("Failed to create app folder: ") + QStringLiteral("could not create ") + location;
            return std::nullopt;
        }
    }
    return QDir(location).filePath(QStringLiteral("sayloft"));
}

QString defaultAppFolderPath()
{
    return appFolderPath();
}

bool holdsAppFolder(const QString& path)
{
    return QFileInfo(QDir(path).filePath(QStringLiteral("sayloft"))).isDir();
}

namespace {

AppFolderMove failedMove(const QString& message)
{
    qCCritical(lcSettings).noquote() << QStringLiteral("An error occurred while moving the app folder: ") + message;
    // The failures reported here come before the setting is written, so appFolderPath() still
    // names the old folder.
    return {AppFolderMove::Outcome::failed, appFolderPath(), message};
}

bool isInside(const QString& path, const QString& folder)
{
    // The slash at the end keeps siblings apart: /a/foobar/ does not start with /a/foo/, while
    // /a/foo/sub/ does. A folder counts as inside itself.
    const QString p = QFileInfo(path).absoluteFilePath() + u'/';
    const QString f = QFileInfo(folder).absoluteFilePath() + u'/';
    return p.startsWith(f);
}

std::optional<QString> copyTree(const QString& source, const QString& destination,
                                const std::function<bool(const QString&, const QString&)>& copyFile)
{
    if (!QDir().mkpath(destination))
        return QStringLiteral("could not create ") + destination;
    const QDir from(source);
    // Hidden and system entries are included because the source is deleted afterwards, and
    // whatever the listing missed would be lost.
    const auto entries
        = from.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = QDir(destination).filePath(entry.fileName());
        // Tested before isDir(), which follows links: a link to a folder would otherwise be copied
        // as a full tree, and one to a parent folder would recurse into itself.
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target))
                return QStringLiteral("could not copy the link ") + entry.filePath();
        } else if (entry.isDir()) {
            if (const auto error = copyTree(entry.filePath(), target, copyFile))
                return error;
        } else if (!copyFile(entry.filePath(), target)) {
            return QStringLiteral("could not copy ") + entry.filePath();
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> copyThenRemoveFolder(const QString& source, const QString& destination,
                                            const std::function<bool(const QString&, const QString&)>& copyFile)
{
    if (QFileInfo::exists(destination))
        return destination + QStringLiteral(" already exists");
    // Copied under a name of its own first, so that a half copy never looks like the folder.
    const QFileInfo target(destination);
    // A sibling of the destination, so that the final rename stays within one file system: /b/data
    // is built as /b/.data.moving. A leftover from an interrupted run is deleted first, since
    // QFile::copy does not overwrite.
    const QString partial
        = QDir(target.absolutePath()).filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".moving"));
    if (QFileInfo::exists(partial))
        QDir(partial).removeRecursively();
    const auto copier
        = copyFile ? copyFile : [](const QString& from, const QString& to) { return QFile::copy(from, to); };
    if (const auto error = copyTree(source, partial, copier)) {
        QDir(partial).removeRecursively();
        return error;
    }
    if (!QDir().rename(partial, destination)) {
        QDir(partial).removeRecursively();
        return QStringLiteral("could not rename ") + partial + QStringLiteral(" to ") + destination;
    }
    // The copy is complete and in place by now, so leftovers of the source only earn a warning.
    if (!QDir(source).removeRecursively())
        qCWarning(lcSettings).noquote() << QStringLiteral("The app folder was copied to ") + destination
                + QStringLiteral(" but parts of the old one are left at ") + source;
    return std::nullopt;
}

AppFolderMove moveAppFolder(const QString& path)
{
    const auto current = createAppFolder();
    if (!current)
        return failedMove(QStringLiteral("Could not get the current app folder directory"));
    if (path.isEmpty())
        return failedMove(QStringLiteral("No folder was chosen"));
    const QString destination = QDir(path).filePath(QStringLiteral("sayloft"));
    if (holdsAppFolder(path)) {
        // Canonical paths resolve links, so choosing the present location by another route is
        // recognised and the setting is left alone.
        if (QFileInfo(destination).canonicalFilePath() == QFileInfo(*current).canonicalFilePath())
            return {AppFolderMove::Outcome::switchedToExisting, *current, {}};
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, path);
        qCInfo(lcSettings).noquote() << QStringLiteral("Using the existing app folder at ") + destination;
        return {AppFolderMove::Outcome::switchedToExisting, destination, {}};
    }
    if (QFileInfo::exists(destination))
        return failedMove(destination + QStringLiteral(" exists and is not a folder"));
    if (!QFileInfo::exists(*current))
        return failedMove(*current + QStringLiteral(" does not exist"));
    // With /d/app as the current folder, choosing /d/app/sub gives a destination below the source.
    // The test has to come before mkpath(), which would create the chosen folder inside it.
    if (isInside(destination, *current))
        return failedMove(QStringLiteral("The sayloft folder cannot be moved into itself"));
    if (!QDir().mkpath(path))
        return failedMove(QStringLiteral("could not create ") + path);
    if (!QDir().rename(*current, destination)) {
        // Most often another file system: copy, then remove the original.
        if (const auto error = copyThenRemoveFolder(*current, destination))
            return failedMove(QStringLiteral("could not move ") + *current + QStringLiteral(" to ") + destination
                              + QStringLiteral(": ") + *error);
    }
    // The chosen parent is stored, not the destination, because appFolderPath() appends the folder
    // name itself.
    UserDefaults::current().setValue(SettingsKey::appFolderDirectory, path);
    qCInfo(lcSettings).noquote() << QStringLiteral("Moved the app folder to ") + destination;
    return {AppFolderMove::Outcome::moved, destination, {}};
}

QString modelsFolderPath()
{
    const QString path
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sayloft");
    if (!QFileInfo::exists(path) && !QDir().mkpath(path)) {
        const QString message = QStringLiteral("Could not create folder at ") + path;
        qCCritical(lcSettings).noquote() << message;
        reportError(message);
    }
    return path;
}
