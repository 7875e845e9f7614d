#include "platform/x11/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

std::optional<DesktopEntry> DesktopEntries::parse(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    bool inMain = false;
    bool isApplication = false;
    bool hidden = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = QFileInfo(value.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'))).fileName();
        else if (key == QLatin1String("Categories"))
            entry.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("NoDisplay"))
            entry.noDisplay = value == QLatin1String("true");
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
        else if (key == QLatin1String("Type"))
            isApplication = value == QLatin1String("Application");
    }
    if (!isApplication || hidden || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

QList<DesktopEntry> DesktopEntries::all()
{
    QStringList dirs;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    dirs << dataHome;
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    dirs << dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QList<DesktopEntry> out;
    QSet<QString> seen;
    for (const auto& dir : dirs) {
        const QString apps = dir + QStringLiteral("/applications");
        QDirIterator it(apps, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(apps).relativeFilePath(path);
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (auto entry = parse(path, id))
                out << *entry;
        }
    }
    return out;
}

std::optional<DesktopEntry> DesktopEntries::forWindow(const QString& instance, const QString& wmClass,
                                                      const QString& executable)
{
    const QList<DesktopEntry> entries = all();
    auto same
        = [](const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; };
    for (const auto& e : entries)
        if (same(e.startupWMClass, wmClass) || same(e.startupWMClass, instance))
            return e;
    for (const auto& e : entries) {
        const QString last = e.id.section(QLatin1Char('.'), -1);
        if (same(e.id, wmClass) || same(e.id, instance) || same(last, wmClass) || same(last, instance))
            return e;
    }
    for (const auto& e : entries)
        if (same(e.exec, executable))
            return e;
    return std::nullopt;
}
