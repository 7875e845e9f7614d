/*
 * Turns the calls of the dictation ports into calls on the recorder, the speech engines, the live
 * socket, the desktop and the diarization library, and turns their answers back into the ports'
 * own types. Most adapters keep a reference to a subsystem and little state besides. Answers come
 * back in three ways: directly, through a callback run before the call returns, or through one run
 * later. Failures arrive as an error text, an empty optional, a null pointer or false, and the one
 * exception type expected from starting a recording is caught here. Whisper work runs on the
 * compute thread, while diarization and silence detection run on the caller's thread under a
 * mutex.
 */
#include "app/ServiceAdapters.h"

#include "audio/Recorder.h"
#include "audio/RecorderError.h"
#include "core/Logging.h"
#include "dictation/SpeakerTurns.h"
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Utilities.h"
#include "diarization/Loftdiarize.h"
#include "diarization/LoftdiarizeOptions.h"
#include "diarization/SileroVAD.h"
#include "diarization/StreamingDiarizer.h"
#include "engines/CloudTranscription.h"
#include "engines/ComputeThread.h"
#include "engines/DeepgramTranscription.h"
#include "engines/ServiceAccount.h"
#include "engines/WebSocketManager.h"
#include "engines/WhisperContext.h"
#include "settings/SettingsManager.h"
#include "context/AxManager.h"
#include "context/ClipboardManager.h"
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"
#include "context/UIElement.h"
#include "platform/clipboard/Clipboard.h"

#include <QDBusConnection>
#include <QDBusInterface>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

namespace sayloft::app {

// --- recorder

void RecorderAdapter::startRecording(std::function<void(std::optional<QString>)> done)
{
    // Only a RecorderError becomes a text for the caller; any other exception passes through and
    // done is not called.
    try {
        recorder_.startRecording();
    } catch (const RecorderError& error) {
        done(error.errorDescription());
        return;
    }
    // An empty optional means success here, so a caller that tests the value as a bool reads true
    // as failure.
    done(std::nullopt);
}

void RecorderAdapter::stopRecording(std::function<void()> done)
{
    recorder_.stopRecording(std::move(done));
}

// Unlike stopRecording, which hands done to the recorder, this calls done itself, before it
// returns to the caller.
void RecorderAdapter::cancelRecording(std::function<void()> done)
{
    recorder_.cancelRecording();
    done();
}

RecordingSamples RecorderAdapter::microphoneFloatData() const
{
    return RecordingSamples::share(recorder_.microphoneFloatData());
}
RecordingSamples RecorderAdapter::systemFloatData() const
{
    return RecordingSamples::share(recorder_.systemFloatData());
}
std::optional<QString> RecorderAdapter::outputWavPath() const
{
    return recorder_.outputWavPath();
}

// The recorder's bool is turned round: true becomes an empty optional, false becomes the text it
// left in error.
std::optional<QString> RecorderAdapter::writeWavFile(const QString& path, std::span<const float> samples)
{
    QString error;
    if (recorder_.writeWavFile(path, samples, &error))
        return std::nullopt;
    return error;
}

void RecorderAdapter::discardRecording(const QString& wavPath)
{
    // The recorder is given the folder, not the file: for /r/17/output.wav it gets /r/17. The path
    // must therefore name a file inside its recording's own folder.
    recorder_.discardRecording(QFileInfo(wavPath).absolutePath());
}

// Two checks come first and answer at once; after them the answer comes from the recorder's
// callback. Success always carries at least one sample, since an empty vector is reported as a
// failure.
void RecorderAdapter::loadAudioFile(const QString& path, std::function<void(Result<RecordingSamples, QString>)> done)
{
    // A file that cannot be opened or is empty never gets a recording folder.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        done(Result<RecordingSamples, QString>::failure(QStringLiteral("the file cannot be read")));
        return;
    }
    if (file.size() == 0) {
        done(Result<RecordingSamples, QString>::failure(QStringLiteral("the file is empty")));
        return;
    }
    // This handle served only for the checks; the recorder opens the file anew from its path.
    file.close();
    // The callback takes the recorder's address and not this adapter, so it needs the recorder
    // alive when it runs but not the adapter.
    Recorder* recorder = &recorder_;
    recorder_.loadAudioFile(path, [recorder, done](std::vector<float> samples) {
        if (!samples.empty()) {
            done(Result<RecordingSamples, QString>::success(RecordingSamples::adopt(std::move(samples))));
            return;
        }
        // Not audio: the folder made for it goes again (only while it is still empty).
        if (const std::optional<QString> folder = recorder->activeRecordingFolderPath())
            QDir().rmdir(*folder);
        done(Result<RecordingSamples, QString>::failure(QStringLiteral("no audio could be read from the file")));
    });
}

// The listener gets the samples alone; the PCM buffer that comes with them is dropped. It is
// called without a check, so it must not be empty.
void RecorderAdapter::streamMicrophone(std::function<void(const std::vector<float>&)> listener)
{
    recorder_.attachMicrophoneListener(
        [listener](const std::vector<float>& samples, const PCMBufferPtr&) { listener(samples); });
}

void RecorderAdapter::streamSystemAudio(std::function<void(const std::vector<float>&)> listener)
{
    recorder_.setSystemBufferCallback(
        [listener](const std::vector<float>& samples, const PCMBufferPtr&) { listener(samples); });
}

// At most one handler is connected at a time: the old connection goes first, and an empty handler
// does no more than that. Without the disconnect, each call would add a handler and one failure
// would be reported several times.
void RecorderAdapter::setCaptureFailedHandler(std::function<void(const QString&)> handler)
{
    QObject::disconnect(captureFailed_);
    // Queued, so the handler runs later from the event loop of the recorder's thread and not
    // inside the code that emits the signal.
    if (handler)
        captureFailed_ = QObject::connect(&recorder_, &Recorder::captureFailed, &recorder_, std::move(handler),
                                          Qt::QueuedConnection);
}

// Empty functions take the place of both callbacks. The recording itself goes on until it is
// stopped or cancelled.
void RecorderAdapter::stopStreaming()
{
    recorder_.setMicrophoneBufferCallback({});
    recorder_.setSystemBufferCallback({});
}

// --- whisper.cpp

void WhisperRecognizer::load(const QString& modelPath, std::function<void(bool)> done)
{
    // The recognizer may be destroyed while the model loads. The guarded pointer then reads null,
    // and the callback ends without touching it and without calling done.
    QPointer<WhisperRecognizer> self(this);
    WhisperContext::createContextAsync(modelPath, this, [self, done](std::shared_ptr<WhisperContext> context) {
        if (!self)
            return;
        // Read before the move below, which leaves context null; testing it afterwards would
        // report every load as failed.
        const bool ok = bool(context);
        // A failed load keeps the context of an earlier one, so hasContext() can still be true
        // after done(false).
        if (ok)
            self->context_ = std::move(context);
        done(ok);
    });
}

// Drops this object's share only. A transcription under way holds its own, so the model's memory
// is freed when the last of them ends.
void WhisperRecognizer::release()
{
    context_.reset();
}

// Runs the model on the compute thread and posts the transcript back to the recognizer's own
// thread. A context must be loaded, as the job uses it without a check; callers can ask
// hasContext() first.
void WhisperRecognizer::transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language,
                                   bool translate, bool wordLevel, std::function<void(Transcript)> done)
{
    std::shared_ptr<WhisperContext> context = context_; // kept alive while it runs
    QPointer<WhisperRecognizer> self(this);
    // Everything the job needs is captured by value, since this call returns before the job is
    // done and the caller's arguments may be gone by then.
    ComputeThread::run([self, context, samples, prompt, language, translate, wordLevel, done] {
        context->fullTranscribe(samples.span(), prompt, language, translate, wordLevel);
        // Reads what fullTranscribe left in the context, so the two calls keep this order and take
        // the same wordLevel.
        const WhisperTranscription result = context->getTranscription(wordLevel);
        Transcript t{result.text, {}};
        for (const WhisperSegment& s : result.segments) {
            Segment r;
            r.text = s.text;
            r.start = s.start;
            r.end = s.end;
            t.segments.push_back(r);
        }
        // The queued call names the recognizer as its context object: done runs on that object's
        // thread, and is dropped if the object goes before the event is delivered.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [done, t] { done(t); }, Qt::QueuedConnection);
    });
}

// --- cloud recognition

void CloudRecognition::shortlivedKey(std::function<void(Result<QString, QString>)> done)
{
    // The service's typed error ends here: callers of the port see only its description, as in the
    // two recognition calls below.
    account_.getDeepgramShortlivedKey([done](const Result<QString, DeepgramError>& key) {
        if (key.ok())
            done(Result<QString, QString>::success(key.value()));
        else
            done(Result<QString, QString>::failure(key.error().description()));
    });
}

void CloudRecognition::deepgramBatch(const RecordingSamples& samples, const QString& language, bool diarize,
                                     const QString& model, const QStringList& keywords, const QString& key,
                                     std::function<void(Result<Transcript, QString>)> done)
{
    deepgram_.transcribeWithDeepgram(samples.span(), language, diarize, model, keywords, key,
                                     [done](const DeepgramTranscription::Result& result) {
                                         if (result.ok())
                                             done(Result<Transcript, QString>::success(result.value()));
                                         else
                                             done(Result<Transcript, QString>::failure(result.error().description()));
                                     });
}

void CloudRecognition::openAIUpload(const RecordingSamples& samples, const QString& modelID, const QString& language,
                                    bool diarize, const QString& apiKey, const QStringList& keywords,
                                    std::function<void(Result<Transcript, QString>)> done)
{
    // A span does not keep its samples alive, so the owner goes along with it for an upload that
    // outlasts this call.
    upload_.transcribeWithGroq(samples.span(), samples.owner(), modelID, language, diarize, apiKey, keywords,
                               [done](const CloudTranscription::Result& result) {
                                   if (result.ok())
                                       done(Result<Transcript, QString>::success(result.value()));
                                   else
                                       done(Result<Transcript, QString>::failure(result.error().description()));
                               });
}

// --- live socket

void LiveSocket::connect(const QString& key, const QString& language, const QStringList& keywords, bool diarize,
                         int speakerOffset, int channels)
{
    socket_.connect(key, language, keywords, diarize, speakerOffset, channels);
}

// The span is only a view of the caller's vector and is valid no longer than that vector.
void LiveSocket::send(const std::vector<float>& samples)
{
    socket_.send(std::span<const float>(samples));
}

// The wrapper builds a QList from the socket's vector for each update, interim or final. It calls
// the handler without a check, so an empty one must not be set.
void LiveSocket::setUpdateHandler(UpdateHandler handler)
{
    socket_.setUpdateHandler([handler](const QString& text, const std::vector<Segment>& segments, bool isFinal) {
        handler(text, QList<Segment>(segments.begin(), segments.end()), isFinal);
    });
}

void LiveSocket::closeSession(std::function<void()> finished)
{
    socket_.closeSession(std::move(finished));
}

// --- insertion

QString DesktopInsertion::readClipboardText()
{
    // The leading colons pick the free function. Without them the name would find this method
    // first, which would then call itself without end; the same holds for the other methods here
    // that share a name with a free function.
    return ::readClipboardText();
}
bool DesktopInsertion::copyToClipboard(const QString& text)
{
    return ::copyToClipboard(text);
}
void DesktopInsertion::saveClipboard()
{
    // One snapshot is held: a second save replaces the first, so saving again after the result was
    // copied would lose the user's own clipboard.
    saved_ = std::make_shared<ClipboardSnapshot>(::saveClipboard());
}

// Does nothing before the first save. The snapshot is kept afterwards, so a second call puts the
// same contents back again.
void DesktopInsertion::restoreClipboard()
{
    if (saved_)
        ::restoreClipboard(*saved_);
}

void DesktopInsertion::typeText(const QString& text)
{
    // The front application is read before the text is typed, so that the flag describes the
    // program in front when typing began. If none is known, the flag becomes false.
    const auto front = FrontAppProvider::current().frontmostApplication();
    sentToTerminal_ = front && isTerminalEmulator(*front);
    ::typeText(text);
}
void DesktopInsertion::simulatePaste()
{
    // The keys that were sent tell the kind of target: Ctrl+V gives false, any other combination
    // gives true, and no keys at all gives false.
    const std::optional<PasteKeys> keys = ::simulatePaste();
    sentToTerminal_ = keys && *keys != PasteKeys::controlV;
}
QString DesktopInsertion::recentText(double seconds)
{
    // The fraction is cut off, not rounded: 2.9 seconds asks for 2, and 0.5 asks for 0.
    return clipboard_.recentText(int(seconds));
}

void DesktopInsertion::checkTarget(QObject* context, std::function<void(bool confirmed)> done)
{
    // The old clipboard may come back only where the paste is known to have landed (a
    // focused editable element, a terminal). Anywhere else, a program without a tree
    // included, the result stays on the clipboard so that it is never lost.
    ax_.checkInsertionTarget(context, [done = std::move(done)](const InsertionTarget& target) {
        qCDebug(lcApp) << "Insertion target" << int(target.kind) << "of" << target.application;
        done(target.confirmed());
    });
}

// Splits what checkTarget folds into one false: a target that is not confirmed is unknown if a
// paste can still land there, and nowhere if not. The confirmed case is tested first, so a
// confirmed target never comes out as unknown.
void DesktopInsertion::checkLanding(QObject* context, std::function<void(Target)> done)
{
    ax_.checkInsertionTarget(context, [done = std::move(done)](const InsertionTarget& target) {
        qCDebug(lcApp) << "Insertion target" << int(target.kind) << "of" << target.application;
        if (target.confirmed())
            done(Target::editableElement);
        else if (target.pasteCanLand())
            done(Target::unknown); // a program that shows no tree
        else
            done(Target::nowhere);
    });
}

// --- front application

std::optional<FrontApplication> FrontContext::frontmostApplication()
{
    return ax_.frontmostApplicationInfo();
}
void FrontContext::readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done)
{
    ax_.readFrontmostApplicationInfo(context, std::move(done));
}
std::optional<QString> FrontContext::selectedText()
{
    return ax_.selectedText();
}
std::optional<QString> FrontContext::focusedElementDescription()
{
    return ax_.focusedElementDescription();
}
void FrontContext::readFrontApplication(QObject* context, FrontApplicationDone done)
{
    ax_.readFrontApplication(context, std::move(done));
}
void FrontContext::readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done)
{
    ax_.readSelectedText(context, std::move(done));
}

// No focused element gives an empty optional, which differs from an element whose value is empty.
// readFocusedElement fills the same two fields from the state it receives, so both ways give the
// same kind of answer.
std::optional<FocusedElement> FrontContext::focusedElement()
{
    const UIElementPtr element = ax_.focusedElement();
    if (!element)
        return std::nullopt;
    return FocusedElement{element->value, element->isTextInput()};
}

void FrontContext::readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done)
{
    ax_.readFocusedElement(context, [done = std::move(done)](const std::optional<AxManager::FocusedState>& state) {
        done(state ? std::optional<FocusedElement>(FocusedElement{state->value, state->isTextInput}) : std::nullopt);
    });
}

void FrontContext::namesFromFrontWindow(std::function<void(QStringList)> done)
{
    // This caller names no context object, so the adapter, itself a QObject, stands in for one.
    ax_.namesFromFrontWindow(this, std::move(done));
}

void FrontContext::namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done)
{
    // The callback types differ: the manager hands over a list by value, this port's done takes a
    // const reference, and the lambda joins them.
    ax_.namesFromFrontWindow(context, [done](QStringList names) { done(names); });
}

// Asks the session bus afresh at each call and waits for the reply. A missing service or an
// unreadable property counts as false.
bool FrontContext::isAccessibilityTrusted()
{
    // On this desktop "trusted" means the accessibility bus is switched on.
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.a11y.Status"), QDBusConnection::sessionBus());
    return status.isValid() && status.property("IsEnabled").toBool();
}

// --- shortcuts

namespace {
QString shortcutName(ShortcutsPort::Name name)
{
    // There is no default label, so a compiler can warn when a new name is left out; the empty
    // string after the switch is for values outside the enumeration.
    switch (name) {
    case ShortcutsPort::Name::toggleRecording: return KeyboardManager::toggleRecording;
    case ShortcutsPort::Name::cancelRecording: return KeyboardManager::cancelRecording;
    case ShortcutsPort::Name::changeMode: return KeyboardManager::changeMode;
    case ShortcutsPort::Name::navigateUp: return KeyboardManager::navigateUp;
    case ShortcutsPort::Name::navigateDown: return KeyboardManager::navigateDown;
    case ShortcutsPort::Name::actionSubmit: return KeyboardManager::actionSubmit;
    }
    return QString();
}
} // namespace

void Shortcuts::applyDefaultShortcuts()
{
    keyboard_.setupShortcuts();
}

// An empty function leaves that side alone: it registers nothing and removes nothing. A caller
// interested only in the press can pass an empty keyUp.
void Shortcuts::setHandlers(Name name, std::function<void()> keyDown, std::function<void()> keyUp)
{
    if (keyDown)
        registrar_.onKeyDown(shortcutName(name), std::move(keyDown));
    if (keyUp)
        registrar_.onKeyUp(shortcutName(name), std::move(keyUp));
}

void Shortcuts::setEnabled(Name name, bool enabled)
{
    if (enabled)
        registrar_.enable({shortcutName(name)});
    else
        registrar_.disable({shortcutName(name)});
}

// Only the three shortcuts listed have a description; the navigation and submit keys give an empty
// string.
QString Shortcuts::describe(Name name)
{
    switch (name) {
    case Name::toggleRecording: return keyboard_.toggleShortcutDescription();
    case Name::cancelRecording: return keyboard_.cancelShortcutDescription();
    case Name::changeMode: return keyboard_.changeModeShortcutDescription();
    default: return QString();
    }
}

// --- diarization

QList<SpeakerTurn> Diarizer::diarize(std::span<const float> samples)
{
    // Held for the whole run, so a second diarize or a makeLiveStream on another thread waits
    // until this one ends.
    std::lock_guard lock(mutex_);
    QList<SpeakerTurn> turns;
    for (const LabeledSegment& s : engine_->diarize(samples.data(), samples.size()))
        turns.push_back(SpeakerTurn{s.start, s.end, s.speaker});
    return turns;
}

namespace {

// A streaming diarizer kept with the engine whose handle it was made from.
class LiveStream final : public LiveDiarizationPort {
public:
    LiveStream(std::shared_ptr<Loftdiarize> engine, std::unique_ptr<StreamingDiarizer> stream)
        : engine_(std::move(engine))
        , stream_(std::move(stream))
    {
    }
    // The stream was made from the engine's handle and must not outlive it. Members are destroyed
    // in reverse order anyway; the reset keeps the order right even if the two are declared the
    // other way round.
    ~LiveStream() override { stream_.reset(); } // before the engine
    QList<SpeakerTurn> process(std::span<const float> samples) override
    {
        QList<SpeakerTurn> turns;
        for (const LabeledSegment& s : stream_->process(samples.data(), samples.size()))
            turns.push_back(SpeakerTurn{s.start, s.end, s.speaker});
        return turns;
    }

private:
    std::shared_ptr<Loftdiarize> engine_;
    std::unique_ptr<StreamingDiarizer> stream_;
};

} // namespace

// The stream takes its own share of the engine, so it may outlive this Diarizer. Null means the
// engine could not make a stream.
std::shared_ptr<LiveDiarizationPort> Diarizer::makeLiveStream()
{
    std::lock_guard lock(mutex_);
    std::unique_ptr<StreamingDiarizer> stream = engine_->makeStreamingDiarizer(8, 5.0f, 0.5f);
    if (!stream)
        return nullptr;
    return std::make_shared<LiveStream>(engine_, std::move(stream));
}

std::shared_ptr<Diarizer> startDiarizationEngine()
{
    const QString vad = Model::vadV1().localPath(), seg = Model::segV1().localPath(), emb = Model::embV1().localPath();
    // A model file that is not there yet is an ordinary state and ends quietly; only a failure of
    // the engine itself is logged.
    for (const QString& path : {vad, seg, emb}) {
        if (!QFileInfo::exists(path))
            return nullptr;
    }
    // The engine's constructor reports failure by throwing. The exception stops here, so callers
    // need only test for null.
    try {
        auto engine = std::make_shared<Loftdiarize>(LoftdiarizeOptions::startupConfig(vad, seg, emb, appFolderPath()));
        return std::make_shared<Diarizer>(std::move(engine));
    } catch (const std::exception& e) {
        qCCritical(lcApp).noquote() << "Error initializing Loftdiarize" << e.what();
        return nullptr;
    }
}

SilenceDetector::SilenceDetector(std::unique_ptr<SileroVAD> vad)
    : vad_(std::move(vad))
{
}

SilenceDetector::~SilenceDetector() = default;

std::optional<std::vector<std::pair<size_t, size_t>>> SilenceDetector::speechRanges(std::span<const float> samples,
                                                                                    int paddingMs)
{
    // One lock covers both steps, since each of them uses the same detector.
    std::lock_guard lock(mutex_);
    const std::optional<std::vector<LoftdiarizeTimestamp>> regions
        = vad_->speechTimestamps(samples.data(), samples.size());
    if (!regions)
        return std::nullopt; // the detector failed: the caller keeps every sample
    // The total sample count goes along with the regions and the padding, as the regions alone do
    // not tell how long the recording is.
    return vad_->speechRanges(samples.size(), *regions, paddingMs);
}

std::shared_ptr<SilenceDetector> SilenceDetector::create()
{
    // A null detector is passed on as null, so a SilenceDetector made here always has one and
    // speechRanges need not check.
    std::unique_ptr<SileroVAD> vad = SileroVAD::create(Model::vadV1().localPath(), 32, 1000, 300, 16000, 0.36f);
    if (!vad)
        return nullptr;
    return std::make_shared<SilenceDetector>(std::move(vad));
}

} // namespace sayloft::app
