#include "settings/AppFolders.h"

#include "core/Logging.h"
#include "settings/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString folderLocation()
{
    const QVariant stored = UserDefaults::shared().storedValue(SettingsKey::appFolderDirectory);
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
    const QString location = folderLocation();
    if (!QFileInfo::exists(location)) {
        if (!QDir().mkpath(location)) {
            qCCritical(lcSettings).noquote() << QStringLiteral("Failed to create app folder: ") + QStringLiteral("could not create ") + location;
            return std::nullopt;
        }
    }
    return QDir(location).filePath(QStringLiteral("sayloft"));
}

QString defaultAppFolderPath()
{
    return appFolderPath();
}

void moveAppFolder(const QString& path)
{
    const auto current = createAppFolder();
    if (!current) {
        qCCritical(lcSettings).noquote() << QStringLiteral("Could not get the current app folder directory");
        return;
    }
    const QString destination = QDir(path).filePath(QStringLiteral("sayloft"));
    if (QFileInfo::exists(destination)) {
        UserDefaults::shared().setValue(SettingsKey::appFolderDirectory, path);
        return;
    }
    if (!QFileInfo::exists(*current)) {
        qCCritical(lcSettings).noquote() << QStringLiteral("An error occurred while moving the app folder: ") + *current
                 + QStringLiteral(" does not exist");
        return;
    }
    QDir().mkpath(path);
    if (!QDir().rename(*current, destination)) {
        qCCritical(lcSettings).noquote() << QStringLiteral("An error occurred while moving the app folder: could not move ") + *current
                 + QStringLiteral(" to ") + destination;
        return;
    }
    UserDefaults::shared().setValue(SettingsKey::appFolderDirectory, path);
}

QString modelsFolderPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sayloft");
    if (!QFileInfo::exists(path) && !QDir().mkpath(path))
        qCCritical(lcSettings).noquote() << QStringLiteral("Could not create directory at ") + path;
    return path;
}
