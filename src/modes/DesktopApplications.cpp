#include "modes/DesktopApplications.h"

#include "core/Logging.h"
#include "platform/x11/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace desktopapps {

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QStringList applicationNames(const QStringList& folders)
{
    QSet<QString> seenIDs;
    QStringList names;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        for (const QString& path : paths) {
            // The desktop-file ID: the path below the folder with "/" turned into "-".
            const QString id = dir.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIDs.contains(id))
                continue;
            seenIDs.insert(id); // a hidden entry also hides the same ID in later folders
            // None for an entry that cannot be read, is Hidden, has no Name= or is not an
            // application.
            const auto entry = DesktopEntries::parse(path, id);
            if (!entry) {
                qCDebug(lcModes).noquote() << QStringLiteral("Skipping the desktop entry ") + path;
                continue;
            }
            if (!entry->noDisplay)
                names.append(entry->name);
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return names;
}

} // namespace desktopapps
