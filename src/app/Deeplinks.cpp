/*
 * Turns one command-line argument or opened URL into a DeeplinkCommand. File URLs are tested
 * first, then the absence of the scheme marks a plain path, and what remains is matched as a
 * command; a command that matches nothing keeps the default kind, unknown.
 */
#include "app/Deeplinks.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

namespace sayloft::app {

DeeplinkCommand parseDeeplink(const QString& argument)
{
    DeeplinkCommand c;
    if (argument.startsWith(QLatin1String("file://"))) {
        c.kind = DeeplinkCommand::Kind::transcribeFile;
        c.filePath = QUrl(argument).toLocalFile();
        c.raw = argument;
        return c;
    }
    if (!argument.startsWith(QLatin1String("sayloft:"), Qt::CaseInsensitive)) {
        // A plain path from the command line.
        c.kind = DeeplinkCommand::Kind::transcribeFile;
        // A relative path is resolved against the working directory now, so a later change of
        // directory does not alter which file is meant.
        c.filePath = QFileInfo(argument).absoluteFilePath();
        c.raw = argument;
        return c;
    }
    QString command = argument;
    command.remove(QStringLiteral("sayloft://"), Qt::CaseInsensitive);
    c.raw = command;
    if (command == QLatin1String("record")) {
        c.kind = DeeplinkCommand::Kind::toggleRecord;
    } else if (command.startsWith(QLatin1String("mode"))) {
        c.kind = DeeplinkCommand::Kind::activateMode;
        const QUrl url(argument);
        QString key = QUrlQuery(url).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
        if (key.isEmpty())
            key = QString(command).remove(QStringLiteral("mode?key="));
        c.modeKey = key;
    } else if (command == QLatin1String("settings")) {
        c.kind = DeeplinkCommand::Kind::openSettings;
    }
    return c;
}

} // namespace sayloft::app
