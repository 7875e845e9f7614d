/*
 * Helpers for deleting files, listing folders and checking names; failed file operations go to
 * both reportError() and the log, while the caller gets no error value.
 */
#include "models/ModelFiles.h"

#include "core/CrashReporter.h"
#include "core/FileUtilities.h"
#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void deleteFile(const QString& path)
{
    QFile file(path);
    if (!file.remove()) {
        const QString message = file.errorString();
        reportError(message);
        qCCritical(lcModels).noquote() << QStringLiteral("Could not delete file: ") + message;
    }
}

QStringList listDirectory(const QString& folder)
{
    QDir dir(folder);
    // An unreadable folder would otherwise look just like an empty one, since entryInfoList()
    // gives an empty list for both.
    if (!dir.exists() || !QFileInfo(folder).isReadable()) {
        const QString message = QStringLiteral("Could not get contents of directory ") + folder
            + QStringLiteral(" The folder cannot be read");
        reportError(message);
        qCCritical(lcModels).noquote() << message;
        return {};
    }
    QStringList result;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries)
        result.append(info.absoluteFilePath());
    return result;
}

bool isSafeStoredKey(const QString& key)
{
    // An empty key never enters the loop below, so isSafeFileNameComponent() alone decides about
    // it.
    if (key.size() > 128 || !isSafeFileNameComponent(key))
        return false;
    for (QChar c : key) {
        // Letters and digits of any script pass, not just ASCII; separators such as "/" and ":" do
        // not.
        if (!(c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_')
              || c == QLatin1Char('.')))
            return false;
    }
    return true;
}
