/*
 * Represents the login item as a desktop file whose presence and Hidden key are the entire state.
 * Nothing is cached: each call works out the path and looks at the disk again, so changes made by
 * other programs are seen. Registering replaces the file and unregistering deletes it.
 */
#include "platform/autostart/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// "Hidden=true" in the [Desktop Entry] group turns an autostart entry off.
bool entryIsHidden(const QString& path)
{
    QFile file(path);
    // An entry that cannot be read counts as not hidden, so status() reports it as enabled.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // A later group header switches this off again, so a Hidden key in another group is
            // ignored.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Hidden"))
            continue;
        // The first Hidden key decides, and the comparison is case-sensitive: "True" does not hide
        // the entry.
        return line.mid(eq + 1).trimmed() == QLatin1String("true");
    }
    return false;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString configHome, QString executable)
    : configHome_(std::move(configHome))
    , executable_(std::move(executable))
{
}

QString XdgAutostartLoginItem::entryPath() const
{
    const QString home
        = configHome_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : configHome_;
    return QDir(home).filePath(QStringLiteral("autostart/sayloft.desktop"));
}

LoginItemService::Status XdgAutostartLoginItem::status() const
{
    const QString path = entryPath();
    // isFile() follows links, so a dangling link counts as not registered.
    if (!QFileInfo(path).isFile())
        return Status::notRegistered;
    return entryIsHidden(path) ? Status::notRegistered : Status::enabled;
}

QString XdgAutostartLoginItem::execValue(const QString& path)
{
    // Quoted argument of the Exec key, then escaped as a desktop-entry string value.
    QString quoted;
    for (QChar c : path) {
        // These four characters stay special inside double quotes in an Exec line and need a
        // backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A single percent sign would begin a field code; "50%" is written as "50%%".
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    QString value;
    // The second pass must follow the quoting, because it doubles the backslashes added there too.
    // A path a$b becomes "a\$b" and then "a\\$b"; one backslash in the path ends up as four.
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else
            value += c;
    }
    return value;
}

std::optional<QString> XdgAutostartLoginItem::registerItem()
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("Could not create the folder %1").arg(folder);
    const QString executable = executable_.isEmpty() ? QCoreApplication::applicationFilePath() : executable_;
    if (executable.isEmpty())
        return QStringLiteral("The program's own path is not known");

    // The complete file is written anew, which drops any Hidden line: registering turns a hidden
    // entry back on.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Sayloft\n"
                                         "Exec=%1\n"
                                         "Icon=sayloft\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(executable));
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves the earlier entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not open %1: %2").arg(path, file.errorString());
    const QByteArray bytes = entry.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    }
    if (!file.commit())
        return QStringLiteral("Could not save %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItem::unregisterItem()
{
    const QString path = entryPath();
    QFileInfo info(path);
    // exists() is false for a dangling link, so links are checked separately and removed too. With
    // nothing there, unregistering succeeds.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("Could not remove %1: %2").arg(path, file.errorString());
    return std::nullopt;
}
