#include "modes/DesktopApplications.h"

#include "core/Logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace desktopapps {

namespace {

struct Entry {
    QString name;
    bool shown = true;
};

// The [Desktop Entry] group's untranslated Name=, NoDisplay=, Hidden= and Type=.
std::optional<Entry> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    Entry entry;
    QString type;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup)
                break; // only the first group describes the entry
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
                 && value == QLatin1String("true"))
            entry.shown = false;
    }
    if (type != QLatin1String("Application"))
        entry.shown = false;
    return entry;
}

} // namespace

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
            const auto entry = readEntry(path);
            if (!entry) {
                qCDebug(lcModes).noquote() << QStringLiteral("Could not read the desktop entry ") + path;
                continue;
            }
            if (entry->shown && !entry->name.isEmpty())
                names.append(entry->name);
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return names;
}

} // namespace desktopapps
