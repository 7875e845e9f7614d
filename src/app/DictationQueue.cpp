/*
 * Decides when a recording or a queued file may start, given the state of the voice model and of
 * the running dictation. Both go through loadVoiceModel; if the model has to be downloaded first,
 * download_ names it and recordingWaits_ or filesWait_ says who is waiting. downloadChanged then
 * either resumes the waiting work or drops it, and closing the download window drops it too. Files
 * run one at a time, and dictationEnded must be called after each dictation for the next one to
 * start.
 */
#include "app/DictationQueue.h"

#include "app/AppWindows.h"
#include "core/Logging.h"
#include "dictation/DictationPorts.h"
#include "dictation/VoiceModelKeeper.h"
#include "dictation/WhisperState.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"

#include <QPointer>

namespace sayloft::app {

DictationQueue::DictationQueue(Parts parts, QObject* parent)
    : QObject(parent)
    , parts_(parts)
{
}

bool DictationQueue::dictating() const
{
    const RecordingState state = parts_.state->currentState();
    return state == RecordingState::Recording || state == RecordingState::Processing
        || state == RecordingState::Printing;
}

// Returns whether a recording was running, which loadVoiceModel uses to decide if a failed load
// still concerns the user.
bool DictationQueue::dropRecording()
{
    if (!parts_.state->isRecording())
        return false;
    emit dropRecordingRequested();
    return true;
}

void DictationQueue::prepareRecording(std::function<void(bool)> done)
{
    if (recordingWaits_) {
        qCDebug(lcApp).noquote() << "A newer request drops the recording that waited for the download";
        recordingWaits_ = false;
    }
    // The flag is set again through onMissing if the model is still not there, so at most one
    // recording waits.
    loadVoiceModel([this] { recordingWaits_ = true; }, false, std::move(done));
}

// Calls done(true) at once for a loaded model and done(false) at once for one that must be
// downloaded. Otherwise a file, with waitForLoad set, gets its answer when the load ends, while a
// recording gets true immediately and learns of a failure through the alert.
void DictationQueue::loadVoiceModel(std::function<void()> onMissing, bool waitForLoad, std::function<void(bool)> done)
{
    const Model model = parts_.modes->activeVoiceModelOrDefault();
    if (parts_.voiceModels->isLoaded(model)) {
        done(true);
        return;
    }
    if (!model.isCloud() && !parts_.models->isDownloaded(model)) {
        // Must come before done(false): runFile's done looks at filesWait_, which its onMissing
        // sets, to tell a wait from a failure.
        onMissing();
        download_ = model;
        qCDebug(lcApp).noquote() << QStringLiteral("The dictation waits for the download of ") + model.id;
        parts_.windows->showDownloadWindow(model);
        done(false);
        return;
    }
    if (waitForLoad && UserDefaults::current().boolValue(SettingsKey::recordingViewEnabled)) {
        qCDebug(lcApp).noquote() << "Present recording view: Model load";
        parts_.windows->presentRecordingView(false);
    }
    QPointer<DictationQueue> self(this);
    parts_.voiceModels->load(model, [self, waitForLoad, done](std::optional<QString> error) {
        if (!self)
            return;
        // For a file the failure is always reported. For a recording it is reported only if one is
        // still running, and the same call asks for it to be dropped.
        if (error && (waitForLoad || self->dropRecording())) {
            emit self->closeRecordingWindowRequested();
            emit self->alertRequested(
                QStringLiteral("Could not load selected model"),
                QStringLiteral(
                    "Try switching models, restarting sayloft and quitting resource intensive applications."));
        }
        if (waitForLoad)
            done(!error);
    });
    // A recording starts at once: its recognition waits for the model.
    if (!waitForLoad)
        done(true);
}

void DictationQueue::transcribeFile(const QString& path)
{
    if (recordingWaits_) {
        qCDebug(lcApp).noquote() << "A file drops the recording that waited for the download";
        recordingWaits_ = false;
    }
    files_.push_back(path);
    startNextFile();
}

void DictationQueue::startNextFile()
{
    if (files_.empty())
        return;
    // fileRunning_ is needed beside dictating(): while a file's model is loading, the controller
    // need not have reached a busy state yet.
    if (fileRunning_ || dictating() || filesWait_) {
        // One file at a time: the others wait their turn, each with its own recording.
        qCInfo(lcApp).noquote() << "A transcription is running; the file waits in the queue";
        return;
    }
    const QString path = files_.front();
    files_.pop_front();
    runFile(path);
}

void DictationQueue::runFile(const QString& path)
{
    fileRunning_ = true;
    if (UserDefaults::current().boolValue(SettingsKey::recordingViewEnabled)) {
        parts_.shortcuts->setEnabled(ShortcutsPort::Name::cancelRecording, true);
        qCDebug(lcApp).noquote() << "Present recording view: Transcribe from file";
        parts_.windows->presentRecordingView(false);
    }
    QPointer<DictationQueue> self(this);
    loadVoiceModel(
        [this, path] {
            // Back to the head of the line, with every file after it.
            files_.push_front(path);
            filesWait_ = true;
            fileRunning_ = false;
            emit closeRecordingWindowRequested();
        },
        true,
        [self, path](bool ready) {
            if (!self)
                return;
            if (!ready) {
                if (self->filesWait_)
                    return; // waits for the download
                self->fileRunning_ = false;
                // Put back so that dropFiles names this file together with the ones queued behind
                // it, which are dropped as well.
                self->files_.push_front(path);
                self->dropFiles(QStringLiteral("The voice model could not be loaded."));
                return;
            }
            self->parts_.state->prepareLanguageModel(self->parts_.modes->activeMode(), [self, path] {
                if (self)
                    self->parts_.state->transcribeFile(path);
            });
        });
}

void DictationQueue::dictationEnded()
{
    if (!fileRunning_ && files_.empty())
        return;
    fileRunning_ = false;
    // Queued, so the caller finishes handling the end of this dictation before the next file
    // starts. startNextFile checks its conditions again when it runs.
    QMetaObject::invokeMethod(
        this, [this] { startNextFile(); }, Qt::QueuedConnection);
}

void DictationQueue::downloadChanged(const QString& modelID, bool present, double value)
{
    // Progress of a model nobody waits for is ignored.
    if (!download_ || download_->id != modelID)
        return;
    if (!present) {
        qCDebug(lcApp).noquote() << QStringLiteral("The download of %1 ended without the file").arg(modelID);
        dropWait();
        return;
    }
    // Still downloading: a value of 0.5 changes nothing, and 1.0 ends the wait.
    if (value < 1.0)
        return;
    download_.reset();
    filesWait_ = false;
    // The recording goes before the files. With a recording and the files a and b waiting, the
    // recording starts here, and dictationEnded later starts a, then b.
    if (std::exchange(recordingWaits_, false)) {
        // The files wait for the end of this dictation.
        const RecordingState state = parts_.state->currentState();
        if (state == RecordingState::Ready || state == RecordingState::Complete) {
            qCDebug(lcApp).noquote() << "The voice model arrived: starting the recording that waited for it";
            emit startRecordingRequested();
            return;
        }
        qCDebug(lcApp).noquote() << "The voice model arrived while the controller is busy; the recording is dropped";
    }
    if (!files_.empty())
        qCDebug(lcApp).noquote() << "The voice model arrived: transcribing the files that waited for it";
    startNextFile();
}

void DictationQueue::downloadWindowClosed()
{
    if (!download_)
        return;
    qCDebug(lcApp).noquote() << "The download window was closed; the dictations stop waiting for the model";
    dropWait();
}

void DictationQueue::dropWait()
{
    // The wait is cleared before any alert is emitted, so a slot that calls back in finds nothing
    // left to drop.
    const std::optional<Model> model = std::exchange(download_, std::nullopt);
    if (std::exchange(recordingWaits_, false))
        qCDebug(lcApp).noquote() << "The recording that waited for the download is dropped";
    // Files that are merely queued behind a running dictation have filesWait_ unset and stay in
    // the queue.
    if (std::exchange(filesWait_, false) && model)
        dropFiles(QStringLiteral("The voice model %1 was not downloaded.").arg(model->displayName()));
}

void DictationQueue::dropFiles(const QString& reason)
{
    if (files_.empty())
        return;
    // Copied and cleared before the signal, so files added by a receiver of the alert are not
    // lost.
    QStringList paths(files_.begin(), files_.end());
    files_.clear();
    const QString title = paths.size() == 1 ? QStringLiteral("A file was not transcribed")
                                            : QStringLiteral("%1 files were not transcribed").arg(paths.size());
    emit alertRequested(title, reason + QStringLiteral(" Not transcribed:\n") + paths.join(QLatin1Char('\n')));
}

} // namespace sayloft::app
