/*
 * Judges a path by its text, not by what is on disk: it must be absolute and, once cleaned, end in
 * a name made of the digits 0 to 9.
 */
#include "audio/RecordingFolderPath.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

std::optional<RecordingFolderPath> RecordingFolderPath::of(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    // Cleaning comes before the name is taken: "/r/170/" yields "170", while "/r/170/.." yields
    // "r" and is refused.
    const QString clean = QDir::cleanPath(folder);
    const QString name = QFileInfo(clean).fileName();
    const bool digits = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digits)
        return std::nullopt;
    return RecordingFolderPath(clean);
}

std::optional<RecordingFolderPath> RecordingFolderPath::ofWav(const QString& wavPath)
{
    if (QFileInfo(wavPath).fileName() != QLatin1String("output.wav"))
        return std::nullopt;
    return of(QFileInfo(wavPath).absolutePath());
}

QString RecordingFolderPath::notARecordingFolder(const QString& path)
{
    return QStringLiteral("%1 is not a recording's folder; nothing was removed").arg(path);
}
