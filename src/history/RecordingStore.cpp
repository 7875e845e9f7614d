/*
 * Finds, repairs and deletes recording folders under one root. A folder counts as a recording only
 * once it holds meta.json: list passes each name to load, which skips folders without one.
 * recoverInterrupted writes that missing file from what the audio tells, so it must run before
 * list for those recordings to appear. Directory walks use error codes instead of exceptions.
 */
#include "history/RecordingStore.h"

#include "audio/WavFile.h"
#include "core/CrashReporter.h"
#include "core/FileUtilities.h"
#include "core/Logging.h"
#include "settings/AppFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString qtPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

} // namespace

RecordingStore::RecordingStore(QString root)
    : root_(std::move(root))
{
}

QString RecordingStore::rootPath() const
{
    return root_.isEmpty() ? appSubfolderPath(QStringLiteral("recordings")) : root_;
}

RecordingStore::Listing RecordingStore::list(int limit, bool all) const
{
    Listing listing;
    const QString folder = rootPath();
    QStringList names;
    std::error_code ec;
    fs::directory_iterator it(nativePath(folder), ec);
    // The error code is tested first on each round, so a failure to open the folder or to advance
    // ends the loop and is handled below.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const QString name = qtPath(it->path().filename());
        if (!name.startsWith(QLatin1Char('.')))
            names.append(name);
    }
    if (ec) {
        const QString message = QStringLiteral("Error fetching recordings: ") + QString::fromStdString(ec.message());
        qCCritical(lcHistory).noquote() << message;
        reportError(message);
        listing.failed = true;
        return listing;
    }
    // Descending text order. For names that are epoch seconds with equally many digits this puts
    // the newest first, and sorting before loading means the limit keeps those.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });

    for (const QString& name : names) {
        // Counts loaded recordings, not folders, so one without meta.json does not use up the
        // limit.
        if (!all && listing.count >= limit)
            break;
        if (auto recording = load(QDir(folder).filePath(name))) {
            listing.recordings.append(std::move(*recording));
            ++listing.count;
        }
    }
    return listing;
}

std::optional<Recording> RecordingStore::load(const QString& folderPath)
{
    const QDir folder(folderPath);
    const QString meta = folder.filePath(QStringLiteral("meta.json"));
    if (!QFileInfo::exists(meta))
        return std::nullopt;
    const QString converted = folder.filePath(QStringLiteral("output-converted.wav"));
    // The converted file wins when it exists. The fallback path is returned without checking that
    // output.wav is there.
    const QString audio = QFileInfo::exists(converted) ? converted : folder.filePath(QStringLiteral("output.wav"));
    return Recording::make(folderPath, meta, audio);
}

std::optional<RecordingMetadata> RecordingStore::interruptedRecordMetadata(const QString& folderPath)
{
    const QDir folder(folderPath);
    const QString audio = folder.filePath(QStringLiteral("output.wav"));
    // Audio without a readable header, a usable rate or any frames yields no record; the rate test
    // also protects the division below.
    const std::optional<WavInfo> info = WavFile::info(audio);
    if (!info || info->sampleRate <= 0 || info->frames == 0)
        return std::nullopt;
    bool numeric = false;
    const qint64 started = folder.dirName().toLongLong(&numeric);
    // A folder named 1700000000 started at that many seconds since 1970. Any other name falls back
    // to the audio file's modification time.
    const QDateTime start = numeric && started > 0 ? QDateTime::fromSecsSinceEpoch(started, Qt::UTC)
                                                   : QFileInfo(audio).lastModified().toUTC();
    RecordingMetadata record;
    record.datetime = start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Multiplying first keeps the part below a second: 40000 frames at 16000 per second give 2500
    // ms.
    record.duration = std::int64_t(info->frames * 1000 / uint64_t(info->sampleRate));
    return record;
}

// Returns the paths of the folders it gave a meta.json. A folder still being recorded into looks
// the same as an interrupted one, so this must run while no recording is under way.
QStringList RecordingStore::recoverInterrupted() const
{
    QStringList recovered;
    const QDir root(rootPath());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString folder = root.filePath(name);
        const QString meta = QDir(folder).filePath(QStringLiteral("meta.json"));
        if (QFileInfo::exists(meta))
            continue;
        // Hidden and system entries count as content, so a folder holding only those is not taken
        // for empty.
        if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            // Made by a start that ended before any audio was written: nothing to keep.
            if (QDir(root).rmdir(name))
                qCInfo(lcHistory).noquote() << "Removed the empty recording folder" << name;
            continue;
        }
        const std::optional<RecordingMetadata> record = interruptedRecordMetadata(folder);
        if (!record)
            continue;
        if (const auto error = RecordingMetadata::write(*record, meta)) {
            qCCritical(lcHistory).noquote()
                << "Could not list the interrupted recording" << name + ":" << error->message;
            // One failed write does not stop the others; the folder stays without meta.json and is
            // tried again on the next run.
            continue;
        }
        qCInfo(lcHistory).noquote() << "Listed the interrupted recording" << name;
        recovered << folder;
    }
    return recovered;
}

// Empties the folder entry by entry so that an error can name the entry that failed. It stops
// there, and what was already deleted stays deleted. A folder that cannot be opened is an error as
// well.
std::optional<QString> RecordingStore::remove(const QString& folderPath)
{
    const fs::path folder = nativePath(folderPath);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        fs::remove_all(it->path(), ec);
        if (ec)
            return QStringLiteral("%1: %2").arg(qtPath(it->path()), QString::fromStdString(ec.message()));
    }
    if (!ec)
        fs::remove(folder, ec);
    if (ec)
        return QStringLiteral("%1: %2").arg(folderPath, QString::fromStdString(ec.message()));
    return std::nullopt;
}

std::optional<FileWriteError> RecordingStore::writeSpeakers(const QString& metaPath,
                                                            const QList<RecordingSpeaker>& speakers)
{
    return replaceSpeakersInFile(metaPath, speakers);
}

bool RecordingStore::speakerProfileExists(const QString& name)
{
    // The name becomes part of a path, so one that is not acceptable as a single file name is
    // answered with false before the disk is touched.
    if (!isSafeFileNameComponent(name))
        return false;
    return QFileInfo::exists(QDir(speakersFolderPath()).filePath(name + QStringLiteral(".speaker")));
}
