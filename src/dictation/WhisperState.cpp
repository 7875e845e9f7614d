#include "dictation/WhisperState.h"

#include "audio/SampleUtilities.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "dictation/RecordingWrite.h"
#include "dictation/SpeakerTurns.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/SettingsManager.h"

#include <QFileInfo>

WhisperState::WhisperState(Ports ports, QObject* parent)
    : QObject(parent)
    , ports_(std::move(ports))
    , voiceModels_({ports_.localRecognizer, ports_.models, ports_.makeSilenceDetector}, this)
    , live_({ports_.recorder, ports_.cloud, ports_.microphoneSocket, ports_.systemSocket}, this)
    , liveSpeakers_(ports_.recorder, ports_.diarizer, ports_.speakerLines, this)
{
    // A recording does not wait for its voice model (its recognition does): a load while it
    // records leaves its state alone.
    connect(&voiceModels_, &VoiceModelKeeper::loadStarted, this, [this] {
        if (!recording_ && !starting_ && !file_)
            updateState(RecordingState::Initializing);
    });
    connect(&voiceModels_, &VoiceModelKeeper::loadFinished, this, &WhisperState::voiceModelLoadFinished);
    connect(&voiceModels_, &VoiceModelKeeper::unloaded, this, &WhisperState::voiceModelUnloaded);
    connect(&live_, &LiveTranscription::interim, this, &WhisperState::setPreresult);
    connect(&live_, &LiveTranscription::finals, this, [this](const QList<Segment>& segments) {
        setPreresult(QString(), {});
        addLiveFinal(segments);
    });
    connect(&progress_, &TranscribeProgress::shownChanged, this, &WhisperState::activeTranscribeProgressChanged);
    // Posted from the recognition thread: hand the value to the main thread.
    QObject::connect(&Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, this,
                     [this](const QVariant& value) {
                         QMetaObject::invokeMethod(
                             this,
                             [this, value] {
                                 if (!file_) // a file tells its own progress, over all its windows
                                     progress_.report(value);
                             },
                             Qt::QueuedConnection);
                     });
    if (ports_.recorder)
        ports_.recorder->setCaptureFailedHandler([this](const QString& message) { handleCaptureFailed(message); });
    if (ports_.modes)
        connect(ports_.modes, &ModeManager::activeModeKeyChanged, this, &WhisperState::activeModeChanged);
    // A saved mode may be the active one.
    connect(&Notifications::hub(), &Notifications::modeStateUpdated, this, &WhisperState::activeModeChanged);
    updateState(RecordingState::Ready);
}

WhisperState::~WhisperState()
{
    if (ports_.recorder)
        ports_.recorder->setCaptureFailedHandler({});
}

void WhisperState::handleCaptureFailed(const QString& message)
{
    if (!recording_ || stopping_)
        return;
    qCWarning(lcDictation).noquote() << QStringLiteral("The microphone was lost; processing what was captured");
    // Told once, after what was captured has been processed.
    captureLost_ = message;
    stopRecording();
}

qint64 WhisperState::now() const
{
    return clock ? clock() : nowMilliseconds();
}

void WhisperState::updateState(RecordingState state)
{
    QMetaObject::invokeMethod(
        this,
        [this, state] {
            state_ = state;
            emit currentStateChanged();
        },
        Qt::QueuedConnection);
}

void WhisperState::setResultText(const QString& text)
{
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            resultText_ = text;
            emit resultTextChanged();
        },
        Qt::QueuedConnection);
}

void WhisperState::reset()
{
    dropFile();
    dropRoad();
    setCapturedContext(QString(), QString());
    recordingStartedAt_ = now();
    resultText_.clear();
    resultSegments_.clear();
    setPreresult(QString(), {});
    if (!realtimeText_.isEmpty()) {
        realtimeText_.clear();
        emit realtimeTextChanged();
    }
    if (!errorText_.isEmpty()) {
        errorText_.clear();
        emit errorTextChanged();
    }
    emit resultTextChanged();
    voiceModels_.cancelUnload();
    progress_.reset();
}

void WhisperState::voiceModelLoadFinished(bool ok)
{
    // A road that loads its model goes on processing (with a model loaded earlier when
    // this one failed); a load before a dictation that failed leaves it ready.
    if (recording_ || starting_)
        return;
    if (processing() && (ok || voiceModels_.recognizer()->hasContext()))
        updateState(RecordingState::Processing);
    else if (!ok)
        updateState(RecordingState::Ready);
}

void WhisperState::setCapturedContext(const QString& clipboard, const QString& selection)
{
    if (capturedClipboard_ == clipboard && capturedSelection_ == selection)
        return;
    capturedClipboard_ = clipboard;
    capturedSelection_ = selection;
    emit capturedContextChanged();
}

void WhisperState::applyContext()
{
    if (!modeFixed_)
        return;
    const QString selection = takesSelection_ && startSelection_ ? *startSelection_ : QString();
    if (!selection.isEmpty() && selection != capturedSelection_)
        qCDebug(lcDictation).noquote() << QStringLiteral("Found selected text: ") + selection;
    setCapturedContext(takesClipboard_ ? startClipboard_ : QString(), selection);
}

void WhisperState::clipboardChanged(const QString& text)
{
    if (!recording_ || stopping_)
        return;
    startClipboard_ = text;
    applyContext();
}

void WhisperState::setPreresult(const QString& text, const QList<Segment>& segments)
{
    preresultSegments_ = segments;
    if (preresultText_ != text) {
        preresultText_ = text;
        emit preresultTextChanged();
    }
}

void WhisperState::takePlan()
{
    // A live recogniser is planned when the mode is fixed; from then on only while this
    // recording's live sockets are open (a mode chosen later cannot open them).
    const bool liveSocket = !modeFixed_ || (liveStarted_ && live_.opened());
    // The input device is the one the recording's plan was first taken with.
    const std::optional<QString> device = modeFixed_ ? std::optional<QString>(plan_.inputDevice) : std::nullopt;
    plan_ = capturePlan(ports_.modes->activeMode(), ports_.modes->activeVoiceModel(),
                        ports_.modes->activeLanguageModel(), fromFile_, liveSocket);
    if (device)
        plan_.inputDevice = *device;
    emit planChanged();
}

void WhisperState::activeModeChanged()
{
    // What the recording window shows is what the stop will use. The live text, the
    // context, the system audio and ducking stay as the recording's mode fixed them.
    if (!modeFixed_ || !recording_ || stopping_ || state_ != RecordingState::Recording)
        return;
    takePlan();
}

void WhisperState::addLiveFinal(const QList<Segment>& segments)
{
    resultSegments_ += segments;
    resultText_ = realtimeSpeakerText(resultSegments_, plan_.mode.diarize);
    emit resultTextChanged();
    const QString chunk = realtimeSpeakerText(segments, false).trimmed();
    if (!chunk.isEmpty()) {
        realtimeText_.append(chunk);
        emit realtimeTextChanged();
    }
}

void WhisperState::startRecording(std::function<void(std::optional<QString>)> done, ModeChoice choice)
{
    reset();
    const quint64 id = ++dictationId_;
    stopping_ = false;
    recording_ = false;
    modeFixed_ = false;
    fixAtStart_ = choice == ModeChoice::atStart;
    liveStarted_ = false;
    fromFile_ = false;
    starting_ = true;
    emit planChanged(); // the plan shown is no longer this dictation's
    QPointer<WhisperState> self(this);
    ports_.recorder->startRecording([self, id, done](std::optional<QString> error) {
        if (!self || !self->isCurrent(id))
            return;
        self->starting_ = false;
        if (error) {
            self->updateState(RecordingState::Ready);
            done(error);
            return;
        }
        self->recording_ = true;
        self->updateState(RecordingState::Recording);
        done(std::nullopt);
        // What the mode may take is read as it is now, whatever the mode turns out to be.
        self->startClipboard_ = self->ports_.insertion->recentText(3);
        self->startSelection_.reset();
        // Off the main thread: the program in front may be slow to answer. The answer
        // serves this dictation only, and only when it comes before the text is processed.
        self->ports_.context->readSelectedText(self, [self, id](std::optional<QString> selected) {
            if (!self || !self->isCurrent(id) || !selected)
                return;
            self->startSelection_ = std::move(selected);
            self->applyContext();
        });
        if (std::exchange(self->fixAtStart_, false))
            self->fixMode();
    });
}

void WhisperState::fixMode()
{
    if (modeFixed_)
        return;
    if (starting_) {
        fixAtStart_ = true;
        return;
    }
    if (!recording_)
        return;
    takePlan();
    modeFixed_ = true;
    emit planChanged();
    takesClipboard_ = plan_.mode.contextFromClipboard;
    takesSelection_ = plan_.mode.contextFromSelection;
    applyContext();
    ports_.recorder->applyMode(plan_.mode.useSystemAudio, plan_.mode.adjustOutputVolume);
    startLiveTranscription();
}

void WhisperState::startLiveTranscription()
{
    if (!plan_.mode.realtimeOutput)
        return;
    if (!plan_.usesLiveSocket()) {
        liveSpeakers_.start(); // live text comes only from the live sockets
        return;
    }
    liveStarted_ = true;
    QPointer<WhisperState> self(this);
    const quint64 id = dictationId_;
    ports_.context->namesFromFrontWindow([self, id](QStringList names) {
        if (!self || !self->isCurrent(id) || !self->recording_ || self->stopping_)
            return;
        names += self->ports_.vocabulary->vocabulary();
        self->live_.open(self->plan_.mode.language, names, self->plan_.mode.useSystemAudio);
    });
}

void WhisperState::stopRecording()
{
    if (!recording_ || stopping_)
        return;
    fixMode(); // a stop before the mode was known takes the active one
    stopping_ = true;
    liveSpeakers_.stop();
    const quint64 id = dictationId_;
    QPointer<WhisperState> self(this);
    // The state leaves `recording` only once the microphone has stopped.
    ports_.recorder->stopRecording([self, id] {
        if (!self)
            return;
        if (!self->isCurrent(id)) {
            self->live_.close();
            return;
        }
        self->recording_ = false;
        self->stopping_ = false;
        self->updateState(RecordingState::Processing);
        // The live text is complete only once the final results after CloseStream arrived.
        self->live_.close([self, id] {
            if (!self || !self->isCurrent(id))
                return;
            self->takePlan();
            RecordingSamples samples = self->ports_.recorder->microphoneFloatData();
            if (self->plan_.mode.useSystemAudio) {
                const RecordingSamples system = self->ports_.recorder->systemFloatData();
                if (!system.empty())
                    samples = RecordingSamples::adopt(mixSamples(samples, system));
            }
            if (samples.empty()) {
                qCWarning(lcDictation).noquote() << "No samples found in the recording";
                samples = RecordingSamples::adopt({0.0f});
            }
            // A mode chosen while recording may rewrite with another language model than
            // the one readied at the start.
            const Mode& mode = self->plan_.mode;
            if ((mode.languageModelEnabled ? mode.languageModelID : QString()) != self->preparedLanguageModel_) {
                self->prepareLanguageModel(mode, [self, id, samples] {
                    if (self && self->isCurrent(id))
                        self->runRoad(samples);
                });
                return;
            }
            self->runRoad(std::move(samples));
        });
    });
}

void WhisperState::cancelRecording(std::function<void()> done)
{
    if (!recording_ && !starting_) {
        voiceModels_.scheduleUnload();
        if (done)
            done();
        return;
    }
    ++dictationId_; // a stop already under way is dropped
    recording_ = false;
    starting_ = false;
    liveSpeakers_.stop();
    QPointer<WhisperState> self(this);
    ports_.recorder->cancelRecording(
        [self, done] {
            if (!self)
                return;
            self->stopping_ = false;
            self->live_.close();
            self->reset();
            self->updateState(RecordingState::Ready);
            self->voiceModels_.scheduleUnload();
            if (done)
                done();
        },
        [self](std::optional<QString> error) {
            if (self)
                self->removalFailed(error);
        });
}

void WhisperState::removalFailed(const std::optional<QString>& error)
{
    if (!error)
        return;
    qCCritical(lcDictation).noquote() << "The cancelled recording could not be removed";
    emit alertRequested(QStringLiteral("Could not remove the recording"),
                        *error + QStringLiteral(". The cancelled recording stays on disk."));
}

void WhisperState::discardProcessing()
{
    ++dictationId_;
    // A cancelled dictation leaves nothing on disk for the start-up recovery to list.
    QPointer<WhisperState> self(this);
    auto removed = [self](std::optional<QString> error) {
        if (self)
            self->removalFailed(error);
    };
    if (file_)
        file_->discard(); // the file's own folder, not the last recording's
    else if (road_)
        road_->discard(removed);
    else if (const std::optional<QString> wav = ports_.recorder->outputWavPath()) {
        // A path in no recording's folder removes nothing; the cause is told.
        if (const std::optional<RecordingFolderPath> folder = RecordingFolderPath::ofWav(*wav))
            ports_.recorder->discardRecording(*folder, removed);
        else
            removed(RecordingFolderPath::notARecordingFolder(*wav));
    }
    dropFile();
    dropRoad();
    updateState(RecordingState::Ready);
    voiceModels_.scheduleUnload();
}

bool WhisperState::needsCancelConfirmation() const
{
    if (!recordingStartedAt_)
        return false;
    return now() - *recordingStartedAt_ > ports_.recorder->longRecordingMs() && state_ == RecordingState::Recording;
}

void WhisperState::transcribeFile(const QString& path)
{
    reset();
    ++dictationId_;
    fromFile_ = true;
    modeFixed_ = true;
    takePlan();
    updateState(RecordingState::Processing);
    // Decoded and recognised in pieces: a file of any length takes the memory of a window.
    file_ = std::make_unique<FileTranscription>(roadParts(), plan_, path, this);
    FileTranscription* file = file_.get();
    connect(file, &FileTranscription::progress, this, [this](int percent) { progress_.report(percent); });
    connect(file, &FileTranscription::notice, this,
            [this](const DictationAlert& alert) { emit alertRequested(alert.title, alert.message); });
    connect(file, &FileTranscription::failed, this, [this](const QString& message, const QString& logged) {
        dropFile();
        fail(message, logged); // the file's name is the user's: the alert shows it, the log does not
    });
    connect(file, &FileTranscription::recognised, this, [this](const RecognisedFile& recognised) {
        dropFile();
        runRoad({}, recognised);
    });
    file->start();
}

const std::optional<RecordingMetadata>& WhisperState::activeRecordingMetadata() const
{
    static const std::optional<RecordingMetadata> none;
    return road_ ? road_->record() : none;
}

const std::optional<QString>& WhisperState::activeRecordingFolderPath() const
{
    static const std::optional<QString> none;
    return road_ ? road_->folder() : none;
}

void WhisperState::prepareLanguageModel(const Mode& mode, std::function<void()> done)
{
    languageModelUnavailable_ = false;
    preparedLanguageModel_ = mode.languageModelEnabled ? mode.languageModelID : QString();
    if (!mode.languageModelEnabled || !ports_.languageModels) {
        done();
        return;
    }
    const std::optional<Model> model = ports_.models->languageModel(mode.languageModelID);
    if (model && model->isCloud()) {
        done();
        return;
    }
    if (!model) {
        languageModelUnavailable_ = true;
        emit alertRequested(QStringLiteral("Could not load Language model"),
                            QStringLiteral("No active mode language model"));
        done();
        return;
    }
    QPointer<WhisperState> self(this);
    ports_.languageModels->loadLocal(*model, [self, done](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->languageModelUnavailable_ = true;
            emit self->alertRequested(QStringLiteral("Could not load Language model"), *error);
        }
        done();
    });
}

void WhisperState::fail(const QString& message, const std::optional<QString>& logged)
{
    // A failure before the road started: nothing was recorded.
    qCCritical(lcDictation).noquote() << logged.value_or(message);
    roadEnded(
        DictationEnd{false, DictationAlert{QStringLiteral("Could not transcribe the recording"), message}, message});
}

void WhisperState::dropRoad()
{
    roadRunning_ = false;
    if (!road_)
        return;
    road_->drop();
    road_->disconnect(this);
    road_.release()->deleteLater(); // a step of it may be on the stack
}

void WhisperState::dropFile()
{
    if (!file_)
        return;
    file_->drop();
    file_->disconnect(this);
    file_.release()->deleteLater(); // its signal may be on the stack
}

DictationRoad::Parts WhisperState::roadParts()
{
    DictationRoad::Parts parts;
    static_cast<DictationRoad::Ports&>(parts) = ports_;
    parts.voiceModels = &voiceModels_;
    parts.diarizer = ports_.diarizer ? ports_.diarizer() : nullptr;
    parts.clock = [this] { return now(); };
    parts.insertions = &insertions_;
    return parts;
}

void WhisperState::runRoad(RecordingSamples samples, std::optional<RecognisedFile> recognised)
{
    const std::optional<QString> wav
        = recognised ? std::optional<QString>(recognised->wavPath) : ports_.recorder->outputWavPath();
    if (!wav) {
        fail(QStringLiteral("Could not get wav file URL"));
        return;
    }
    DictationRoad::Parts parts = roadParts();
    DictationRoad::Input input;
    input.plan = plan_;
    input.samples = std::move(samples);
    input.wavPath = *wav;
    input.liveText = Transcript{resultText_ + preresultText_, resultSegments_ + preresultSegments_};
    input.clipboard = capturedClipboard_;
    input.selection = capturedSelection_;
    input.languageModelUnavailable = languageModelUnavailable_;
    input.recognised = std::move(recognised);

    dropRoad();
    road_ = std::make_unique<DictationRoad>(std::move(parts), std::move(input), this);
    roadRunning_ = true;
    DictationRoad* road = road_.get();
    connect(road, &DictationRoad::transcribed, this, [this](const QString& text) {
        resultText_ = text;
        emit resultTextChanged();
    });
    connect(road, &DictationRoad::rewriting, this, [this](const QString& soFar) {
        setResultText(soFar);
        if (state_ != RecordingState::Printing)
            updateState(RecordingState::Printing);
    });
    connect(road, &DictationRoad::inserting, this, [this](const QString& text) {
        setResultText(text);
        updateState(RecordingState::Complete);
        if (resultLeftOnClipboard_) {
            resultLeftOnClipboard_ = false;
            emit resultLeftOnClipboardChanged();
        }
    });
    connect(road, &DictationRoad::leftOnClipboard, this, [this] {
        resultLeftOnClipboard_ = true;
        emit resultLeftOnClipboardChanged();
    });
    connect(road, &DictationRoad::pasteConfirmed, this, &WhisperState::pasteConfirmed);
    connect(road, &DictationRoad::ended, this, &WhisperState::roadEnded);
    // The recording's files may be written after the road has gone: still told.
    connect(road->recordingWrite(), &RecordingWrite::failed, this,
            [this](const DictationAlert& alert) { emit alertRequested(alert.title, alert.message); });
    road->start();
}

void WhisperState::roadEnded(const DictationEnd& end)
{
    roadRunning_ = false;
    if (!end.complete) {
        if (!end.errorText.isEmpty()) {
            errorText_ = end.errorText;
            emit errorTextChanged();
        }
        updateState(RecordingState::Ready);
    }
    emit dictationEnded(end);
}
