/*
 * Registers the program with the desktop by keeping one entry file up to date. install() builds
 * the wanted text with entryText(), compares it with the file on disk, and writes only when they
 * differ, so it can be called repeatedly.
 */
#include "platform/desktopentry/ApplicationEntry.h"

#include "core/FileUtilities.h"
#include "core/Logging.h"
#include "platform/autostart/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ApplicationEntry {

QString entryText(const QString& executable)
{
    // arg() fills in %1 alone; %u has no digit and stays for the launcher, which puts the link or
    // file to open there.
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Sayloft\n"
               "Comment=Dictation and transcription\n"
               "Exec=%1 %u\n"
               "Icon=audio-input-microphone\n"
               "Terminal=false\n"
               "Categories=Utility;Audio;\n"
               "MimeType=x-scheme-handler/sayloft;audio/wav;audio/x-wav;audio/mpeg;audio/flac;audio/ogg;audio/mp4;\n")
        .arg(XdgAutostartLoginItem::execValue(executable));
}

bool install(const QString& executable, const QString& dataHome)
{
    const QString home
        = dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : dataHome;
    const QString folder = QDir(home).filePath(QStringLiteral("applications"));
    const QString path = QDir(folder).filePath(QStringLiteral("sayloft.desktop"));
    const QByteArray text = entryText(executable).toUtf8();
    QFile existing(path);
    // The whole text is compared, so a change to any line, such as MimeType, also causes a
    // rewrite. A file that is missing or unreadable goes on to the write.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return true;
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        qCCritical(lcPlatform).noquote() << QStringLiteral("Could not create ") + folder;
        return false;
    }
    if (auto error = writeFileAtomically(path, text)) {
        qCCritical(lcPlatform).noquote() << error->message;
        return false;
    }
    return true;
}

} // namespace ApplicationEntry
