/*
 * Stores a recording in two background jobs, output.wav first and meta.json second. The outcome of
 * the audio and the record to save may arrive in either order; each is kept in a member and then
 * calls saveWhenWritten, which starts the second job once both are there. The flags let each stage
 * happen once, even when a slot calls back in. metaDone weighs both outcomes, tells the listeners,
 * and leads to the object's deletion.
 */
#include "dictation/RecordingWrite.h"

#include "core/Background.h"
#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "dictation/RecordStep.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

RecordingWrite::RecordingWrite(RecorderPort* recorder, QString wavPath, QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , wavPath_(std::move(wavPath))
    , recording_(RecordingFolderPath::ofWav(wavPath_))
{
}

void RecordingWrite::discardRecording(std::function<void(std::optional<QString>)> removed) const
{
    // With no recording folder the recorder is not asked, and removed runs before this call
    // returns.
    if (recording_)
        recorder_->discardRecording(*recording_, std::move(removed));
    else if (removed)
        removed(RecordingFolderPath::notARecordingFolder(wavPath_));
}

QString RecordingWrite::folder() const
{
    return QFileInfo(wavPath_).absolutePath();
}

void RecordingWrite::writeWav(RecordingSamples samples)
{
    struct Written {
        std::optional<QString> error;
        qint64 durationMs = 0;
    };
    // The job holds the samples' owner, so the buffer outlives the caller's copy; the recorder is
    // held as a bare pointer and must outlive the job.
    runInBackground<Written>(
        this,
        [recorder = recorder_, samples = std::move(samples), path = wavPath_] {
            QString error;
            if (!recorder->writeWavFile(path, samples.span(), &error))
                return Written{error, 0};
            // The length is read back from the file, so it tells what was stored and not what was
            // captured.
            return Written{std::nullopt, RecordStep::writtenDurationMs(path)};
        },
        [this](Written outcome) { wavDone(std::move(outcome.error), outcome.durationMs); });
}

void RecordingWrite::wavWrittenAlready(qint64 durationMs)
{
    wavDone(std::nullopt, durationMs);
}

void RecordingWrite::wavDone(std::optional<QString> error, qint64 durationMs)
{
    // The first outcome wins, and one that arrives after abandon() is dropped.
    if (abandoned_ || wavDone_)
        return;
    wavDone_ = true;
    wavError_ = std::move(error);
    durationMs_ = wavError_ ? 0 : durationMs;
    // wavDone_ is already set here, so a slot may call save() straight away; saving_ then stops
    // the call below from starting a second write.
    emit wavWritten(durationMs_);
    saveWhenWritten();
}

void RecordingWrite::save(RecordingMetadata record)
{
    if (abandoned_ || record_)
        return;
    record_ = std::move(record);
    saveWhenWritten();
}

void RecordingWrite::saveWhenWritten()
{
    // A failed output.wav also counts as done: the record is still written, with duration 0, so
    // that the text is kept.
    if (!wavDone_ || !record_ || saving_)
        return;
    saving_ = true;
    // Set before the lambda copies the record, or the file would carry the caller's duration.
    record_->duration = durationMs_;
    runInBackground<std::optional<QString>>(
        this,
        [record = *record_, path = QDir(folder()).filePath(QStringLiteral("meta.json"))]() -> std::optional<QString> {
            const qint64 t0 = nowMilliseconds();
            if (auto error = RecordingMetadata::write(record, path))
                return error->message;
            qCDebug(lcDictation).noquote()
                << QStringLiteral("Saving recording metadata file took: %1ms").arg(nowMilliseconds() - t0);
            return std::nullopt;
        },
        [this](std::optional<QString> metaError) { metaDone(std::move(metaError)); });
}

void RecordingWrite::metaDone(std::optional<QString> metaError)
{
    if (abandoned_)
        return;
    if (metaError) {
        qCCritical(lcDictation).noquote() << QStringLiteral("Unable to write metadata file: ") + *metaError;
        reportError(QStringLiteral("Unable to write metadata file: ") + *metaError);
    } else {
        emit Notifications::hub().recordingSaved(folder());
    }
    // Told, not pretended: what could not be written and why.
    if (metaError && wavError_) {
        notKept(QStringLiteral("The recording could not be written to %1: %2. It is not kept in History.")
                    .arg(folder(), *wavError_));
        return;
    }
    if (metaError) {
        notKept(QStringLiteral("%1. The recording is not kept in History.").arg(*metaError));
        return;
    }
    // Only the audio failed, so recordingSaved was sent above and this alert follows it.
    if (wavError_)
        emit failed({QStringLiteral("Could not save the recording"),
                     QStringLiteral("The audio of the recording could not be written to %1: %2. History keeps "
                                    "its text without the audio.")
                         .arg(folder(), *wavError_)});
    deleteLater();
}

void RecordingWrite::notKept(const QString& message)
{
    // Without its meta.json the folder holds audio with no text: it goes, as the alert says.
    QPointer<RecordingWrite> self(this);
    // The removal may end after this object's owner has destroyed it, hence the guarded pointer.
    discardRecording([self, message](std::optional<QString> removalError) {
        if (!self)
            return;
        const QString told = removalError
            ? message + QStringLiteral(" But %1: History lists it without its text.").arg(*removalError)
            : message;
        emit self->failed({QStringLiteral("Could not save the recording"), told});
        self->deleteLater();
    });
}

void RecordingWrite::abandon()
{
    // deleteLater waits for the event loop; until then the flag makes late results and calls to
    // save() do nothing.
    abandoned_ = true;
    deleteLater(); // a write under way ends without effect
}
