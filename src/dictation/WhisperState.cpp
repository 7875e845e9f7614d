#include "dictation/WhisperState.h"

#include "audio/SampleUtilities.h"
#include "core/CrashReporter.h"
#include "core/Background.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "dictation/SpeakerLines.h"
#include "dictation/SpeakerTurns.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"

#include <QFileInfo>

WhisperState::WhisperState(Ports ports, QObject* parent)
    : QObject(parent)
    , ports_(std::move(ports))
    , speakerLines_(ports_.speakerLines ? ports_.speakerLines : std::make_shared<SpeakerLineWriter>())
{
    unloadTimer_.setSingleShot(true);
    connect(&unloadTimer_, &QTimer::timeout, this, [this] {
        qCDebug(lcDictation).noquote() << "Unload voice model";
        loadedModel_.reset();
        if (ports_.localRecognizer)
            ports_.localRecognizer->release();
        silenceDetector_.reset(); // made again at the next dictation's trim
        emit voiceModelUnloaded();
    });
    connect(&progress_, &TranscribeProgress::shownChanged, this, &WhisperState::activeTranscribeProgressChanged);
    // Posted from the recognition thread: hand the value to the main thread.
    QObject::connect(&Notifications::hub(), &Notifications::activeTranscribeProgressUpdate, this,
                     [this](const QVariant& value) {
                         QMetaObject::invokeMethod(
                             this, [this, value] { progress_.report(value); }, Qt::QueuedConnection);
                     });
    if (ports_.recorder)
        ports_.recorder->setCaptureFailedHandler([this](const QString& message) { handleCaptureFailed(message); });
    connect(&realtimeTimer_, &QTimer::timeout, this, &WhisperState::runRealtimeStep);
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
    if (state_ != RecordingState::Recording || stopping_)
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
    unloadTimer_.stop();
    progress_.reset();
}

void WhisperState::setCapturedContext(const QString& clipboard, const QString& selection)
{
    if (capturedClipboard_ == clipboard && capturedSelection_ == selection)
        return;
    capturedClipboard_ = clipboard;
    capturedSelection_ = selection;
    emit capturedContextChanged();
}

void WhisperState::captureContext()
{
    const Mode& mode = plan_.mode;
    QString clipboard;
    if (mode.contextFromClipboard)
        clipboard = ports_.insertion->recentText(3);
    setCapturedContext(clipboard, QString());
    if (!mode.contextFromSelection)
        return;
    // Read off the main thread: the program in front may be slow to answer. The answer
    // serves this dictation only, and only when it comes before the text is processed.
    QPointer<WhisperState> self(this);
    const quint64 id = dictationId_;
    ports_.context->readSelectedText(this, [self, id](std::optional<QString> selected) {
        if (!self || self->dictationId_ != id || !selected)
            return;
        qCDebug(lcDictation).noquote() << QStringLiteral("Found selected text: ") + *selected;
        self->setCapturedContext(self->capturedClipboard_, *selected);
    });
}

void WhisperState::clipboardChanged(const QString& text)
{
    if (state_ == RecordingState::Recording && plan_.mode.contextFromClipboard)
        setCapturedContext(text, capturedSelection_);
}

void WhisperState::setPreresult(const QString& text, const QList<Segment>& segments)
{
    preresultSegments_ = segments;
    if (preresultText_ != text) {
        preresultText_ = text;
        emit preresultTextChanged();
    }
}

void WhisperState::renewPlan(bool fromFile)
{
    plan_ = capturePlan(ports_.modes->activeMode(), ports_.modes->activeVoiceModel(),
                        ports_.modes->activeLanguageModel(), fromFile);
    emit planChanged();
}

void WhisperState::renewPlanAtStop()
{
    // A mode chosen while recording decides the transcription; its live text counts only
    // when this recording's live socket was opened.
    planFollowsMode_ = false;
    plan_ = capturePlan(ports_.modes->activeMode(), ports_.modes->activeVoiceModel(),
                        ports_.modes->activeLanguageModel(), false, liveSocketOpened_);
    emit planChanged();
}

void WhisperState::activeModeChanged()
{
    // What the recording window shows is what the stop will use. The live text and the
    // context already under way stay as the recording started them.
    if (!planFollowsMode_ || state_ != RecordingState::Recording)
        return;
    plan_ = capturePlan(ports_.modes->activeMode(), ports_.modes->activeVoiceModel(),
                        ports_.modes->activeLanguageModel(), false, liveSocketOpened_);
    emit planChanged();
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

std::shared_ptr<DiarizationPort> WhisperState::startedDiarizer() const
{
    return ports_.diarizer ? ports_.diarizer() : nullptr;
}

bool WhisperState::isModelLoaded()
{
    return isModelLoaded(ports_.modes->activeVoiceModelOrDefault());
}

bool WhisperState::isModelLoaded(const Model& model) const
{
    return loadedModel_ && *loadedModel_ == model.id;
}

void WhisperState::loadModel(std::function<void(std::optional<QString>)> done)
{
    loadModel(ports_.modes->activeVoiceModelOrDefault(), std::move(done));
}

void WhisperState::loadModel(const Model& model, std::function<void(std::optional<QString>)> done)
{
    updateState(RecordingState::Initializing);
    if (UserDefaults::current().boolValue(SettingsKey::enableSilenceRemoval))
        ensureSilenceDetector();
    if (model.isCloud()) {
        if (ports_.localRecognizer)
            ports_.localRecognizer->release();
        loadedModel_ = model.id;
        done(std::nullopt);
        return;
    }
    if (!ports_.models->isDownloaded(model)) {
        updateState(RecordingState::Ready);
        done(QStringLiteral("The voice model %1 is not downloaded").arg(model.name));
        return;
    }
    QPointer<WhisperState> self(this);
    ports_.localRecognizer->load(model.localPath(), [self, model, done](bool ok) {
        if (!self)
            return;
        if (ok) {
            self->loadedModel_ = model.id;
            done(std::nullopt);
            return;
        }
        self->updateState(RecordingState::Ready);
        qCCritical(lcDictation).noquote() << QStringLiteral("Failed to load model ") + model.id;
        reportError(QStringLiteral("Failed to load model ") + model.id);
        done(QStringLiteral("Could not load the voice model %1").arg(model.name));
    });
}

void WhisperState::ensureSilenceDetector()
{
    if (!silenceDetector_ && ports_.makeSilenceDetector && ports_.models->isModelDownloaded(Model::vadV1()))
        silenceDetector_ = ports_.makeSilenceDetector();
}

void WhisperState::scheduleModelUnloadTimer()
{
    const double delay = UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay);
    qCDebug(lcDictation).noquote()
        << QStringLiteral("Set model unload timer: Scheduled for %1 seconds").arg(delay, 0, 'f', 1);
    unloadTimer_.start(int(std::max(0.0, delay) * 1000));
}

void WhisperState::startRecording(std::function<void(std::optional<QString>)> done)
{
    reset();
    ++dictationId_;
    stopping_ = false;
    QPointer<WhisperState> self(this);
    ports_.recorder->startRecording([self, done](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->updateState(RecordingState::Ready);
            done(error);
            return;
        }
        self->renewPlan(false);
        self->liveSocketOpened_ = false;
        self->planFollowsMode_ = true;
        self->updateState(RecordingState::Recording);
        done(std::nullopt);
        self->captureContext();
        if (!self->plan_.mode.realtimeOutput)
            return;
        if (!self->plan_.usesLiveSocket()) {
            self->startRealtimeLoop(); // live text comes only from the live sockets
            return;
        }
        self->ports_.context->namesFromFrontWindow([self](QStringList names) {
            if (!self || self->state_ != RecordingState::Recording)
                return;
            names += self->ports_.vocabulary->vocabulary();
            self->connectRealtime(names);
        });
    });
}

void WhisperState::connectRealtime(const QStringList& keywords)
{
    if (!ports_.cloud || !ports_.microphoneSocket)
        return;
    QPointer<WhisperState> self(this);
    const quint64 id = dictationId_;
    ports_.cloud->shortlivedKey([self, keywords, id](Result<QString, QString> key) {
        if (!self || !self->isCurrent(id) || self->state_ != RecordingState::Recording)
            return;
        if (!key.ok()) {
            qCCritical(lcDictation).noquote()
                << QStringLiteral("Could not connect websocket for deepgram ") + key.error();
            self->closeWebSockets();
            return;
        }
        const Mode mode = self->plan_.mode;
        self->liveSocketOpened_ = true;
        LiveSocketPort* mic = self->ports_.microphoneSocket;
        mic->setUpdateHandler([self](const QString& text, const QList<Segment>& segments, bool isFinal) {
            if (!self)
                return;
            if (isFinal) {
                self->setPreresult(QString(), {});
                self->addLiveFinal(segments);
            } else {
                self->setPreresult(text, segments);
            }
        });
        mic->connect(key.value(), mode.language, keywords, false, 0, 1);
        self->ports_.recorder->streamMicrophone([mic](const std::vector<float>& samples) { mic->send(samples); });
        if (mode.useSystemAudio && self->ports_.systemSocket) {
            LiveSocketPort* sys = self->ports_.systemSocket;
            sys->setUpdateHandler([self](const QString&, const QList<Segment>& segments, bool isFinal) {
                if (!self || !isFinal)
                    return;
                self->addLiveFinal(segments);
            });
            sys->connect(key.value(), mode.language, keywords, true, 1, 1);
            self->ports_.recorder->streamSystemAudio([sys](const std::vector<float>& samples) { sys->send(samples); });
        }
    });
}

void WhisperState::startRealtimeLoop()
{
    stopRealtimeLoop();
    std::shared_ptr<DiarizationPort> diarizer = startedDiarizer();
    if (!diarizer)
        return;
    // The stream's models load off the main thread (an offline diarization may hold the
    // engine meanwhile); what is recorded until they are ready goes to its first step.
    liveMicrophoneRead_ = ports_.recorder->microphoneFloatData().size();
    liveSystemRead_ = ports_.recorder->systemFloatData().size();
    const quint64 id = dictationId_;
    runInBackground<std::shared_ptr<LiveDiarizationPort>>(
        this, [diarizer] { return diarizer->makeLiveStream(); },
        [this, id](std::shared_ptr<LiveDiarizationPort> stream) {
            if (!stream || !isCurrent(id) || state_ != RecordingState::Recording || stopping_)
                return;
            liveStream_ = std::move(stream);
            realtimeTimer_.start(liveDiarizationIntervalMs);
        });
}

void WhisperState::stopRealtimeLoop()
{
    realtimeTimer_.stop();
    liveStream_.reset(); // a step under way keeps its own reference
}

RecordingSamples WhisperState::recentSamples()
{
    // Views of the new part only; a mix is made of the new part alone.
    const RecordingSamples mic = ports_.recorder->microphoneFloatData();
    const RecordingSamples sys = ports_.recorder->systemFloatData();
    auto since = [](const RecordingSamples& all, size_t& read) {
        const RecordingSamples recent = all.from(read);
        read = std::max(read, all.size());
        return recent;
    };
    const RecordingSamples newMic = since(mic, liveMicrophoneRead_);
    const RecordingSamples newSys = since(sys, liveSystemRead_);
    return newSys.empty() ? newMic : RecordingSamples::adopt(mixSamples(newMic, newSys));
}

void WhisperState::runRealtimeStep()
{
    if (state_ != RecordingState::Recording || !liveStream_ || liveStepRunning_)
        return;
    RecordingSamples samples = recentSamples();
    if (samples.empty())
        return;
    liveStepRunning_ = true;
    std::shared_ptr<LiveDiarizationPort> stream = liveStream_;
    runInBackground<QList<SpeakerTurn>>(
        this, [stream, samples = std::move(samples)] { return stream->process(samples.span()); },
        [this](QList<SpeakerTurn> turns) {
            liveStepRunning_ = false;
            for (const SpeakerTurn& turn : turns)
                speakerLines_->write(turn);
        });
}

void WhisperState::closeWebSockets(std::function<void()> finished)
{
    if (ports_.recorder)
        ports_.recorder->stopStreaming();
    // finished runs once both sockets delivered their final results (or gave up waiting).
    auto pending = std::make_shared<int>(2);
    auto one = [pending, finished] {
        if (--*pending == 0 && finished)
            finished();
    };
    if (ports_.microphoneSocket)
        ports_.microphoneSocket->closeSession(one);
    else
        one();
    if (ports_.systemSocket)
        ports_.systemSocket->closeSession(one);
    else
        one();
}

void WhisperState::stopRecording()
{
    if (state_ != RecordingState::Recording || stopping_)
        return;
    stopping_ = true;
    stopRealtimeLoop();
    const quint64 id = dictationId_;
    QPointer<WhisperState> self(this);
    // The state leaves `recording` only once the microphone has stopped.
    ports_.recorder->stopRecording([self, id] {
        if (!self)
            return;
        self->stopping_ = false;
        if (!self->isCurrent(id)) {
            self->closeWebSockets();
            return;
        }
        self->updateState(RecordingState::Processing);
        // The live text is complete only once the final results after CloseStream arrived.
        self->closeWebSockets([self, id] {
            if (!self || !self->isCurrent(id))
                return;
            self->renewPlanAtStop();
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
    if (state_ != RecordingState::Recording) {
        scheduleModelUnloadTimer();
        if (done)
            done();
        return;
    }
    ++dictationId_; // a stop already under way is dropped
    planFollowsMode_ = false;
    stopRealtimeLoop();
    QPointer<WhisperState> self(this);
    ports_.recorder->cancelRecording([self, done] {
        if (!self)
            return;
        self->stopping_ = false;
        self->closeWebSockets();
        self->reset();
        self->updateState(RecordingState::Ready);
        self->scheduleModelUnloadTimer();
        if (done)
            done();
    });
}

void WhisperState::discardProcessing()
{
    ++dictationId_;
    // A cancelled dictation leaves nothing on disk for the start-up recovery to list.
    if (road_)
        road_->discard();
    else if (const std::optional<QString> wav = ports_.recorder->outputWavPath())
        ports_.recorder->discardRecording(*wav);
    dropRoad();
    updateState(RecordingState::Ready);
    scheduleModelUnloadTimer();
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
    const quint64 id = ++dictationId_;
    renewPlan(true);
    updateState(RecordingState::Processing);
    QPointer<WhisperState> self(this);
    ports_.recorder->loadAudioFile(path, [self, path, id](Result<RecordingSamples, QString> samples) {
        if (!self)
            return;
        if (!self->isCurrent(id))
            return;
        if (!samples.ok()) {
            // The file's name is the user's: the alert shows it, the log does not.
            qCDebug(lcDictation).noquote() << QStringLiteral("Unreadable file: ") + path;
            self->fail(QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).fileName(), samples.error()),
                       QStringLiteral("Could not read the file to transcribe: ") + samples.error());
            return;
        }
        self->runRoad(std::move(samples.value()));
    });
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

void WhisperState::prepareLanguageModel(std::function<void()> done)
{
    prepareLanguageModel(ports_.modes->activeMode(), std::move(done));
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
    roadEnded(DictationEnd{false, false, DictationAlert{QStringLiteral("Could not transcribe the recording"), message},
                           message});
}

void WhisperState::dropRoad()
{
    if (!road_)
        return;
    road_->drop();
    road_->disconnect(this);
    road_.release()->deleteLater(); // a step of it may be on the stack
}

void WhisperState::readyLocalModel(const Model& model, std::function<void(std::optional<QString>)> ready)
{
    if (isModelLoaded(model)) {
        ready(std::nullopt);
        return;
    }
    QPointer<WhisperState> self(this);
    loadModel(model, [self, ready](std::optional<QString> error) {
        if (!self)
            return;
        if (error && !self->ports_.localRecognizer->hasContext()) {
            ready(error);
            return;
        }
        if (error)
            qCCritical(lcDictation).noquote() << "Could not load active model";
        self->updateState(RecordingState::Processing);
        ready(std::nullopt);
    });
}

void WhisperState::runRoad(RecordingSamples samples)
{
    const std::optional<QString> wav = ports_.recorder->outputWavPath();
    if (!wav) {
        fail(QStringLiteral("Could not get wav file URL"));
        return;
    }
    if (plan_.silenceRemoval)
        ensureSilenceDetector(); // switched on after the voice model was loaded
    DictationRoad::Parts parts;
    static_cast<DictationRoad::Ports&>(parts) = ports_;
    parts.silenceDetector = silenceDetector_;
    parts.diarizer = startedDiarizer();
    // The plan's model, never the mode that is active when the step runs; a mode that
    // names no known model is recognised with the default one.
    parts.readyLocalModel
        = [this, model = plan_.voiceModel.value_or(Model::small())](std::function<void(std::optional<QString>)> ready) {
              readyLocalModel(model, std::move(ready));
          };
    parts.recognisedLocally = [this] { scheduleModelUnloadTimer(); };
    parts.clock = [this] { return now(); };
    DictationRoad::Input input;
    input.plan = plan_;
    input.samples = std::move(samples);
    input.wavPath = *wav;
    input.liveText = Transcript{resultText_ + preresultText_, resultSegments_ + preresultSegments_};
    input.clipboard = capturedClipboard_;
    input.selection = capturedSelection_;
    input.languageModelUnavailable = languageModelUnavailable_;

    dropRoad();
    road_ = std::make_unique<DictationRoad>(std::move(parts), std::move(input), this);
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
    connect(road, &DictationRoad::storeFailed, this,
            [this](const DictationAlert& alert) { emit alertRequested(alert.title, alert.message); });
    road->start();
}

void WhisperState::roadEnded(const DictationEnd& end)
{
    if (!end.complete) {
        if (!end.errorText.isEmpty()) {
            errorText_ = end.errorText;
            emit errorTextChanged();
        }
        updateState(RecordingState::Ready);
    }
    emit dictationEnded(end);
}
