/*
 * Runs a recording from start to stop or cancel, and appends its audio to files while it is going.
 * Each microphone buffer triggers a check that writes at most once per interval. Starting resets
 * the state, then opens the microphone and creates the folder; system audio and output ducking
 * come later through applyMode. A normal stop finishes after a short delay, while a cancel
 * finishes at once and deletes the folder on a worker thread.
 */
#include "audio/Recorder.h"

#include "core/Logging.h"
#include "core/Utilities.h"
#include "settings/UserDefaults.h"

#include <QTimer>
#include <cmath>

Recorder::Recorder(AudioManager& audioManager, QObject* parent)
    : Recorder(audioManager, systemAudioCaptureProvider(), parent)
{
}

Recorder::Recorder(AudioManager& audioManager, AudioCaptureProvider& capture, QObject* parent)
    : LevelMeter(parent)
    , audioManager_(audioManager)
    , capture_(audioManager, capture)
{
    // One thread makes removals run one after another, in the order requested.
    removals_.setMaxThreadCount(1);
    capture_.setAfterMicrophoneBuffer([this] { writeWavFileIfDue(); });
    connect(&capture_, &RecordingCapture::levelsChanged, this, &Recorder::setReducedSamples);
    connect(&capture_, &RecordingCapture::microphoneFailed, this, &Recorder::handleCaptureFailure);
}

Recorder::~Recorder()
{
    capture_.stop();
}

int64_t Recorder::now() const
{
    return clock_ ? clock_() : nowMilliseconds();
}

void Recorder::setClock(std::function<int64_t()> clock)
{
    clock_ = std::move(clock);
}

// --- control

void Recorder::setRecording(bool recording)
{
    if (recording_ == recording)
        return;
    recording_ = recording;
    emit isRecordingChanged();
}

void Recorder::reset()
{
    capture_.reset();
    folder_.setPath(std::nullopt);
    // The first buffer is appended at once: a kill in the first second keeps it.
    lastWriteWavFileTimestamp_.store(now() - wavWriteIntervalMs);
    if (!reducedSamples().isEmpty())
        setReducedSamples({});
}

void Recorder::startRecording()
{
    // A stop still waiting for its timer also blocks a start, because its finishStop would end the
    // new recording.
    if (recording_ || stopping_) {
        qCInfo(lcAudio).noquote() << "A recording is already running";
        return;
    }
    reset();
    if (!captureError_.isEmpty()) {
        captureError_.clear();
        emit captureErrorChanged();
    }
    if (UserDefaults::current().boolValue(SettingsKey::enableSoundEffects))
        audioManager_.playRecordingStartSound();
    modeApplied_ = false;
    try {
        startMicrophone();
    } catch (const RecorderError&) {
        // Whichever of the two microphone steps failed, capture is shut down before the error
        // passes on; recording_ was never set, so a new start is possible.
        capture_.stop();
        throw;
    }
    setRecording(true);
}

void Recorder::applyMode(bool systemAudio, bool duckOutput)
{
    // Works once per recording: startRecording clears modeApplied_, and later calls are ignored.
    if (!recording_ || stopping_ || modeApplied_)
        return;
    modeApplied_ = true;
    duckedOutput_ = duckOutput;
    if (duckedOutput_)
        audioManager_.muteOutput(50, 0.5);
    if (systemAudio)
        capture_.startSystemAudio();
}

bool Recorder::requestMicrophonePermission()
{
    return audioManager_.isMicrophoneAuthorized();
}

void Recorder::startMicrophone()
{
    capture_.startMicrophone();
    folder_.setPath(createRecordingFolder());
}

// Only reports the failure; ending the recording is left to whoever receives the signal. The
// detailed reason goes to the log, the general device message to the user.
void Recorder::handleCaptureFailure(const QString& reason)
{
    if (!recording_)
        return;
    qCCritical(lcAudio).noquote() << QStringLiteral("The microphone capture ended: ") + reason;
    captureError_ = RecorderError::audioDeviceNotAvailable().errorDescription();
    emit captureErrorChanged();
    emit captureFailed(captureError_);
}

void Recorder::stopRecording(std::function<void()> completion)
{
    // Set at once, while capture goes on for another 250 ms and recording_ stays true. The timer
    // belongs to this object, so if the recorder is destroyed first, completion is not called.
    stopping_ = true;
    QTimer::singleShot(250, this, [this, completion = std::move(completion)] {
        finishStop();
        if (completion)
            completion();
    });
}

void Recorder::finishStop()
{
    capture_.stop();
    undoDucking();
    // Cleared before isRecordingChanged is emitted, so a listener may start the next recording
    // straight away.
    stopping_ = false;
    setRecording(false);
}

void Recorder::cancelRecording(std::function<void(std::optional<QString>)> removed)
{
    finishStop();
    // Read before the path is cleared, as the removal below still needs it.
    const std::optional<QString> folder = folder_.path();
    folder_.setPath(std::nullopt); // no folder is active from now on; its appends are dropped
    if (!folder) {
        if (removed)
            removed(std::nullopt);
    } else if (const std::optional<RecordingFolderPath> recording = RecordingFolderPath::of(*folder)) {
        // The callback comes later, through the event loop; in the other two branches it runs
        // before cancelRecording returns. A path that is not a recording folder is never deleted,
        // only reported.
        discardRecording(*recording, std::move(removed));
    } else if (removed) {
        removed(RecordingFolderPath::notARecordingFolder(*folder));
    }
}

void Recorder::discardRecording(const RecordingFolderPath& folder, std::function<void(std::optional<QString>)> removed)
{
    // The pool is waited for before the folder's writer goes (members go in reverse order).
    removals_.start([this, folder, removed = std::move(removed)] {
        const std::optional<QString> error = folder_.discard(folder);
        if (removed)
            QMetaObject::invokeMethod(
                this, [removed, error] { removed(error); }, Qt::QueuedConnection);
    });
}

void Recorder::undoDucking()
{
    // The flag makes this run once per ducking and leaves the output alone if it was not ducked.
    if (duckedOutput_) {
        duckedOutput_ = false;
        audioManager_.unmuteOutput(50, 0.5);
    }
}

void Recorder::stopCapture()
{
    capture_.stop();
}

// --- files

void Recorder::writeWavFileIfDue()
{
    const int64_t time = now();
    if (time - lastWriteWavFileTimestamp_.load() < wavWriteIntervalMs)
        return;
    lastWriteWavFileTimestamp_.store(time);
    std::optional<SharedSamples> system;
    // Without mixed system audio the value stays empty and the microphone is passed alone.
    if (capture_.mixesSystemAudio())
        system = capture_.systemSamples();
    folder_.appendWavFile(capture_.microphoneSamples(), std::move(system));
}

// Shortens a long quiet stretch near the end but keeps a second after the last loud sample. If a
// second were 10 samples and n = 100, a last loud sample at 40 keeps 0 to 50; a loud sample at 95
// would also bring back 95 to 99.
std::vector<float> Recorder::trimTrailingSilence(const std::vector<float>& samples, float threshold)
{
    const size_t n = samples.size();
    const size_t second = size_t(sampleRate);
    if (n <= 5 * second)
        return samples;
    const size_t head = n - second;
    // The search stays below head, so this start value doubles as the mark for nothing found.
    size_t last = head;
    for (size_t i = head; i-- > 0;)
        if (std::abs(samples[i]) > threshold) {
            last = i;
            break;
        }
    if (last == head)
        return {};
    const size_t e = last + second;
    // The kept second would reach into the final second, so there is too little to cut.
    if (e > n - second)
        return samples;
    std::vector<float> out(samples.begin(), samples.begin() + ptrdiff_t(e + 1));
    // Samples between here and head are already known to be quiet, so a hit can only lie in the
    // final second.
    for (size_t k = e + 1; k < n; ++k)
        if (std::abs(samples[k]) > threshold) {
            out.insert(out.end(), samples.begin() + ptrdiff_t(k), samples.end());
            break;
        }
    return out;
}
