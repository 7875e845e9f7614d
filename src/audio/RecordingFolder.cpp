/*
 * Gives each recording a folder and keeps its output.wav growing while samples come in. Appends
 * are queued as one pending job and done by a single writer thread, started with the first append;
 * the final write and the removal run on the caller's thread. writeMutex_ lets one of these touch
 * the disk at a time, and mutex_ guards the shared state for short moments; where both are needed,
 * writeMutex_ comes first. A generation number ties each job to the folder it was queued for, and
 * closed_ ends the appends.
 */
#include "audio/RecordingFolder.h"

#include "audio/SampleUtilities.h"
#include "audio/WavFile.h"
#include "core/Logging.h"
#include "core/Utilities.h"
#include "settings/AppFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <utility>

RecordingFolder::RecordingFolder() = default;

RecordingFolder::~RecordingFolder()
{
    {
        std::lock_guard lock(mutex_);
        // A job still pending is written before the thread ends, because run() leaves its loop
        // only when nothing is pending.
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void RecordingFolder::createDirectoryIfNeeded(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    if (!QDir().mkpath(path))
        throw std::runtime_error("could not create " + path.toStdString());
}

std::optional<QString> RecordingFolder::createRecordingFolder()
{
    return createRecordingFolder(appSubfolderPath(QStringLiteral("recordings")));
}

std::optional<QString> RecordingFolder::createRecordingFolder(const QString& recordings)
{
    // The folder is named by the Unix time in seconds. Two recordings begun in second 1000 get
    // 1000 and 1001; the search gives up after 3600 taken names.
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    // mkdir fails on an existing folder, so each recording claims a second of its own.
    for (int attempt = 0; attempt < 3600; ++attempt, ++seconds) {
        const QString name = QString::number(seconds);
        const QString path = QDir(recordings).filePath(name);
        if (QFileInfo::exists(path))
            continue;
        if (QDir(recordings).mkdir(name)) {
            qCDebug(lcAudio).noquote() << "Created output directory" << QStringLiteral("recordings/") + name;
            return path;
        }
        // If the name now exists, someone else took it between the check and mkdir, and the next
        // second is tried. If it does not, the cause lies elsewhere, such as missing write
        // permission, and other names would fail too.
        if (!QFileInfo::exists(path))
            break;
    }
    qCCritical(lcAudio).noquote() << "Could not create output directory";
    return std::nullopt;
}

void RecordingFolder::logFailureEnd(const AppendFailure& failure, FailureEnd end)
{
    const QString count = failure.count == 1 ? QStringLiteral("1 failed append")
                                             : QStringLiteral("%1 failed appends").arg(failure.count);
    switch (end) {
    case FailureEnd::writesAgain:
        qCWarning(lcAudio).noquote()
            << QStringLiteral("Appends to output.wav work again after %1 (%2)").arg(count, failure.cause);
        break;
    case FailureEnd::recordingEnded:
        qCWarning(lcAudio).noquote()
            << QStringLiteral("The recording ended after %1 to output.wav (%2)").arg(count, failure.cause);
        break;
    case FailureEnd::otherCause:
        qCWarning(lcAudio).noquote()
            << QStringLiteral("%1 to output.wav (%2); the next has another cause").arg(count, failure.cause);
        break;
    }
}

void RecordingFolder::endAppendsLocked()
{
    // The caller holds mutex_. The exchange empties the record as it is read, so one run of
    // failures is summed up only once.
    if (const std::optional<AppendFailure> failure = std::exchange(appendFailure_, std::nullopt))
        logFailureEnd(*failure, FailureEnd::recordingEnded);
}

void RecordingFolder::setPath(std::optional<QString> folder)
{
    std::lock_guard lock(mutex_);
    endAppendsLocked();
    folder_ = std::move(folder);
    // A job of the previous folder may be in the middle of its write; the new number keeps it from
    // storing its counts over the zeros set below.
    ++generation_;
    closed_ = false;
    pending_.reset();
    writtenMicrophone_ = 0;
    writtenSystem_ = 0;
}

std::optional<QString> RecordingFolder::path() const
{
    std::lock_guard lock(mutex_);
    return folder_;
}

std::optional<QString> RecordingFolder::outputWavPath() const
{
    const auto folder = path();
    if (!folder) {
        qCCritical(lcAudio).noquote() << "No active output folder URL ";
        return std::nullopt;
    }
    return QDir(*folder).filePath(QStringLiteral("output.wav"));
}

std::optional<QString> RecordingFolder::writeWavFile(std::span<const float> samples, QString* error)
{
    const auto path = outputWavPath();
    if (!path) {
        if (error)
            *error = QStringLiteral("the recording has no folder");
        return std::nullopt;
    }
    return writeWavFile(*path, samples, error);
}

std::optional<QString> RecordingFolder::writeWavFile(const QString& path, std::span<const float> samples,
                                                     QString* error)
{
    // Waits for an append in progress, which could otherwise write into the file at the same time.
    std::lock_guard write(writeMutex_);
    {
        std::lock_guard lock(mutex_);
        // Only the current recording's file ends the appends; writing an earlier recording leaves
        // the current one growing. They stay ended even if the write below fails, until setPath()
        // opens the next folder.
        if (folder_ && QDir(*folder_).filePath(QStringLiteral("output.wav")) == path) {
            closed_ = true;
            pending_.reset();
            endAppendsLocked();
        }
    }
    const int64_t t0 = nowMilliseconds();
    QString reason;
    if (!WavFile::write(path, samples, defaultSampleRate, &reason)) {
        qCCritical(lcAudio).noquote() << "Could not write output.wav:" << reason;
        if (error)
            *error = reason;
        return std::nullopt;
    }
    qCInfo(lcAudio).noquote() << QStringLiteral("Writing %1s wav file took %2ms")
                                     .arg(qint64(samples.size() / size_t(defaultSampleRate)))
                                     .arg(nowMilliseconds() - t0);
    return path;
}

std::optional<QString> RecordingFolder::discard(const RecordingFolderPath& recording)
{
    const QString& folder = recording.path();
    std::lock_guard write(writeMutex_); // a write under way ends first; later ones find no folder
    {
        std::lock_guard lock(mutex_);
        // The folder is forgotten before it is deleted, so no queued append can put a file back
        // into it. cleanPath keeps a mere difference in spelling, such as a trailing slash, from
        // hiding the match.
        if (folder_ && QDir::cleanPath(*folder_) == folder) {
            endAppendsLocked();
            folder_.reset();
            ++generation_;
            closed_ = true;
            pending_.reset();
        }
    }
    QDir dir(folder);
    // A folder that is already gone counts as success: an empty result means that nothing is left
    // on disk.
    if (!dir.exists())
        return std::nullopt;
    if (!dir.removeRecursively()) {
        qCCritical(lcAudio).noquote() << "Could not remove the recording folder" << folder;
        return QStringLiteral("%1 could not be removed").arg(folder);
    }
    qCInfo(lcAudio).noquote() << "Removed the recording" << dir.dirName();
    return std::nullopt;
}

void RecordingFolder::appendWavFile(SharedSamples microphone, std::optional<SharedSamples> system)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        if (folder_) {
            // A newer job replaces one not yet started. Nothing is lost, since a job holds all the
            // samples so far and writeJob() works out which of them are new.
            pending_ = Job{std::move(microphone), std::move(system), generation_};
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
    }
    // Stands outside the block above because path() and outputWavPath() lock mutex_ themselves.
    if (!path())
        outputWavPath(); // logs that there is no folder
    wake_.notify_one();
}

void RecordingFolder::waitForWrites()
{
    std::unique_lock lock(mutex_);
    // busy_ covers the job that run() has already taken out of pending_. A failed write ends the
    // wait as well.
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

void RecordingFolder::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_; });
        if (!pending_)
            break; // quitting with nothing left to write
        const Job job = std::move(*pending_);
        pending_.reset();
        // Set before the lock is released, so that waitForWrites() cannot see the moment between
        // taking a job and writing it. The lock is free during the write, and new appends need not
        // wait for the disk.
        busy_ = true;
        lock.unlock();
        writeJob(job);
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

void RecordingFolder::writeJob(const Job& job)
{
    std::lock_guard write(writeMutex_);
    size_t writtenMicrophone = 0;
    size_t writtenSystem = 0;
    std::optional<QString> folder;
    {
        std::lock_guard lock(mutex_);
        // The folder changed or the final write came first, so these samples must not reach the
        // file any more.
        if (job.generation != generation_ || closed_)
            return;
        folder = folder_;
        writtenMicrophone = writtenMicrophone_;
        writtenSystem = writtenSystem_;
    }
    if (!folder)
        return;
    const QString path = QDir(*folder).filePath(QStringLiteral("output.wav"));
    const size_t mic = job.microphone.size();
    const size_t sys = job.system ? job.system->size() : 0;
    // Samples where both sources were complete at the last write stay as written; past
    // that the sum can still change, so it is written again from there.
    size_t from = job.system ? std::min(writtenMicrophone, writtenSystem) : writtenMicrophone;
    // Suppose 16000 microphone and 12000 system samples were written and the job brings 24000 and
    // 20000. Writing starts at 12000 and ends at 24000: samples 12000 to 16000 held only the
    // microphone and now get the system audio added.
    const size_t total = job.system ? std::max(mic, sys) : mic;
    // A source shorter than before, or system audio no longer in the job, means that the written
    // part does not match any more, and the file is written from the start.
    if (mic < writtenMicrophone || sys < writtenSystem)
        from = 0;
    // Nothing new to write. From zero it goes on even without samples, so that the first append
    // creates the file.
    if (total <= from && from != 0)
        return;
    const int64_t t0 = nowMilliseconds();
    std::vector<float> mixed;
    std::span<const float> part;
    if (job.system) {
        mixed = mixSamples(job.microphone.span(), job.system->span(), from, total);
        part = mixed;
    } else {
        part = job.microphone.span().subspan(from, total - from);
    }
    QString error;
    const bool ok = WavFile::writeAt(path, qint64(from), part, defaultSampleRate, &error);
    if (ok)
        qCInfo(lcAudio).noquote() << QStringLiteral("Writing %1s wav file took %2ms")
                                         .arg(qint64(total / size_t(defaultSampleRate)))
                                         .arg(nowMilliseconds() - t0);
    // After a failure (a full disk) the next append goes on from what the file's header
    // counts, which is on disk and right: not a rewrite of the whole file every second.
    size_t held = 0;
    // The header is believed only if the file is exactly as long as its frame count says, at 2
    // bytes per mono frame: 8000 frames need the header plus 16000 bytes. Otherwise held stays 0
    // and the next append starts over.
    if (!ok)
        if (const std::optional<WavInfo> info = WavFile::info(path);
            info && info->channels == 1 && QFileInfo(path).size() == WavFile::headerSize + 2 * qint64(info->frames))
            held = size_t(info->frames);
    std::lock_guard lock(mutex_);
    // setPath() does not wait for writeMutex_, so a new recording can have begun during the write;
    // its counts and failures are not this job's to change.
    if (job.generation != generation_)
        return;
    // Logged for the first failure and for each change of cause. A repeat of the same cause only
    // raises the count, which keeps a full disk from filling the log.
    if (!ok && !(appendFailure_ && appendFailure_->cause == error)) {
        if (appendFailure_)
            logFailureEnd(*appendFailure_, FailureEnd::otherCause);
        qCCritical(lcAudio).noquote() << "Could not write output.wav:" << error
                                      << "(further failures of this cause are counted until it ends)";
        appendFailure_ = AppendFailure{error, 0};
    }
    if (!ok)
        ++appendFailure_->count;
    else if (const std::optional<AppendFailure> failure = std::exchange(appendFailure_, std::nullopt))
        logFailureEnd(*failure, FailureEnd::writesAgain);
    // After a failure with 8000 frames held and 24000 in the job, 8000 is noted and the next
    // append goes on from there. The minimum keeps a count from exceeding what its source had.
    writtenMicrophone_ = ok ? mic : std::min(held, mic);
    writtenSystem_ = ok ? sys : std::min(held, sys);
}
