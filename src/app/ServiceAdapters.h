/*
 * Declares one adapter for each port that dictation needs, so that the dictation code depends on
 * the ports and not on the recorder, engines or desktop behind them. The adapters over a recorder,
 * service, socket, desktop manager or shortcut registrar hold plain references, so those objects
 * must outlive them. The whisper context, the diarization engine and the silence detector are held
 * by smart pointers instead. Two adapters serve a second interface as well, for the code that
 * picks context for a mode. The diarizer and the silence detector carry a mutex of their own; the
 * others have no lock.
 */
#pragma once

// The dictation ports bound to the real subsystems.

#include "dictation/DictationPorts.h"
#include "dictation/DictationRoad.h"
#include "modes/ModeContextSource.h"

#include <QMimeData>
#include <QObject>
#include <memory>
#include <mutex>

// Declarations are enough here, since the adapters hold these types only by reference or smart
// pointer; users of this header are spared the subsystems' own headers.
class AudioManager;
class Loftdiarize;
class SileroVAD;
class AxManager;
class ClipboardManager;
struct ClipboardSnapshot;
class KeyboardManager;
class ShortcutRegistrar;
class CloudTranscription;
class DeepgramTranscription;
class Recorder;
class ServiceAccount;
class SettingsManager;
class WebSocketManager;
class WhisperContext;

namespace sayloft::app {

// Passes recording calls to the recorder and reports failures as text. It keeps no samples itself:
// both sample getters ask the recorder each time.
class RecorderAdapter final : public RecorderPort {
public:
    explicit RecorderAdapter(Recorder& recorder)
        : recorder_(recorder)
    {
    }
    void startRecording(std::function<void(std::optional<QString>)> done) override;
    void stopRecording(std::function<void()> done) override;
    void cancelRecording(std::function<void()> done) override;
    RecordingSamples microphoneFloatData() const override;
    RecordingSamples systemFloatData() const override;
    std::optional<QString> outputWavPath() const override;
    std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples) override;
    void discardRecording(const QString& wavPath) override;
    void loadAudioFile(const QString& path, std::function<void(Result<RecordingSamples, QString>)> done) override;
    void streamMicrophone(std::function<void(const std::vector<float>&)> listener) override;
    void streamSystemAudio(std::function<void(const std::vector<float>&)> listener) override;
    void stopStreaming() override;
    void setCaptureFailedHandler(std::function<void(const QString&)> handler) override;

private:
    Recorder& recorder_;
    // The connection for the current capture-failure handler, kept so that it can be cut when
    // another is set. Its context object is the recorder, so it does not end with this adapter.
    QMetaObject::Connection captureFailed_;
};

// Holds at most one loaded model. It is a QObject so that late results can be posted to its thread
// and dropped once it is gone. The order is load, wait for done(true), then transcribe.
class WhisperRecognizer final : public QObject, public LocalRecognizerPort {
public:
    void load(const QString& modelPath, std::function<void(bool)> done) override;
    void release() override;
    bool hasContext() const override { return bool(context_); }
    void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language, bool translate,
                    bool wordLevel, std::function<void(Transcript)> done) override;

private:
    // Null until a load succeeds and again after release(). Each running transcription shares it,
    // so replacing or releasing it does not pull the model from under a job.
    std::shared_ptr<WhisperContext> context_;
};

// Two ways to have a finished recording recognised in the cloud, and the short-lived key for one
// of them. All three calls answer with a value or an error text, whichever service was asked.
class CloudRecognition final : public CloudRecognitionPort {
public:
    CloudRecognition(ServiceAccount& account, DeepgramTranscription& deepgram, CloudTranscription& upload)
        : account_(account)
        , deepgram_(deepgram)
        , upload_(upload)
    {
    }
    void shortlivedKey(std::function<void(Result<QString, QString>)> done) override;
    void deepgramBatch(const RecordingSamples& samples, const QString& language, bool diarize, const QString& model,
                       const QStringList& keywords, const QString& key,
                       std::function<void(Result<Transcript, QString>)> done) override;
    void openAIUpload(const RecordingSamples& samples, const QString& modelID, const QString& language, bool diarize,
                      const QString& apiKey, const QStringList& keywords,
                      std::function<void(Result<Transcript, QString>)> done) override;

private:
    ServiceAccount& account_;
    DeepgramTranscription& deepgram_;
    CloudTranscription& upload_;
};

// Forwards to the shared socket manager and holds no session state, so two of these over one
// manager would share its connection and its update handler.
class LiveSocket final : public LiveSocketPort {
public:
    explicit LiveSocket(WebSocketManager& socket)
        : socket_(socket)
    {
    }
    void connect(const QString& key, const QString& language, const QStringList& keywords, bool diarize,
                 int speakerOffset, int channels) override;
    void send(const std::vector<float>& samples) override;
    void setUpdateHandler(UpdateHandler handler) override;
    void closeSession(std::function<void()> finished) override;

private:
    WebSocketManager& socket_;
};

// Clipboard, typing and paste keystroke of the desktop.
class DesktopInsertion final : public InsertionPort, public ClipboardTextSource {
public:
    DesktopInsertion(ClipboardManager& clipboard, AxManager& ax)
        : clipboard_(clipboard)
        , ax_(ax)
    {
    }
    QString readClipboardText() override;
    bool copyToClipboard(const QString& text) override;
    void saveClipboard() override;
    void restoreClipboard() override;
    void typeText(const QString& text) override;
    void simulatePaste() override;
    QString recentText(double seconds) override;
    // The mode code asks through its own interface and gets the same answer as dictation, whole
    // seconds included.
    QString recentClipboardText(double withinSeconds) override { return recentText(withinSeconds); }
    void checkTarget(QObject* context, std::function<void(bool confirmed)> done) override;
    void checkLanding(QObject* context, std::function<void(Target)> done) override;
    bool sentToTerminal() override { return sentToTerminal_; }

private:
    ClipboardManager& clipboard_;
    AxManager& ax_;
    // Null until the first saveClipboard(). A shared pointer can hold the snapshot while its type
    // is only declared here, because the deleter is fixed where the object is made.
    std::shared_ptr<ClipboardSnapshot> saved_;
    // Describes the latest typeText() or simulatePaste() only, since each of them overwrites it;
    // read it before the next insertion.
    bool sentToTerminal_ = false;
};

// The front application, its selection, focused element and names, over AT-SPI.
class FrontContext final : public QObject, public ContextPort, public ModeContextSource {
public:
    // One manager answers both interfaces. The methods that return a value answer at once; those
    // that take a context object and a callback hand the answer to the callback.
    explicit FrontContext(AxManager& ax)
        : ax_(ax)
    {
    }
    std::optional<FrontApplication> frontmostApplication() override;
    void readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done) override;
    std::optional<QString> selectedText() override;
    std::optional<FocusedElement> focusedElement() override;
    void readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done) override;
    void namesFromFrontWindow(std::function<void(QStringList)> done) override;
    bool isAccessibilityTrusted() override;
    // The same question under the name that the second interface uses.
    std::optional<FrontApplication> frontmostApplicationInfo() override { return frontmostApplication(); }
    std::optional<QString> focusedElementDescription() override;
    void namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done) override;
    void readFrontApplication(QObject* context, FrontApplicationDone done) override;
    void readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done) override;

private:
    AxManager& ax_;
};

// The named global shortcuts.
class Shortcuts final : public ShortcutsPort {
public:
    Shortcuts(KeyboardManager& keyboard, ShortcutRegistrar& registrar)
        : keyboard_(keyboard)
        , registrar_(registrar)
    {
    }
    void applyDefaultShortcuts() override;
    void setHandlers(Name name, std::function<void()> keyDown, std::function<void()> keyUp) override;
    void setEnabled(Name name, bool enabled) override;
    QString describe(Name name) override;

private:
    KeyboardManager& keyboard_;
    ShortcutRegistrar& registrar_;
};

// The diarization engine; calls on its handle are serialised.
class Diarizer final : public DiarizationPort {
public:
    explicit Diarizer(std::shared_ptr<Loftdiarize> engine)
        : engine_(std::move(engine))
    {
    }
    QList<SpeakerTurn> diarize(std::span<const float> samples) override;
    std::shared_ptr<LiveDiarizationPort> makeLiveStream() override;
    // Lends the engine without giving up ownership. Calls made through this pointer do not take
    // mutex_.
    Loftdiarize* engine() const { return engine_.get(); }

private:
    // Shared with each live stream made from it, so the engine goes only after the last stream and
    // this object are gone. It must not be null, as both methods use it unchecked.
    std::shared_ptr<Loftdiarize> engine_;
    // Taken by diarize() and makeLiveStream(), which both work on the engine's one handle.
    std::mutex mutex_;
};

// Starts the engine from the catalogue's three model files; none when one is missing or
// the engine cannot be created.
std::shared_ptr<Diarizer> startDiarizationEngine();

// Finds the parts of a recording that hold speech. An empty optional means the detector failed,
// not that the recording is silent, so the caller must not drop samples because of it.
class SilenceDetector final : public SilenceDetectorPort {
public:
    explicit SilenceDetector(std::unique_ptr<SileroVAD> vad);
    // Defined in the source file, where SileroVAD is a complete type; a unique pointer to a type
    // that is only declared cannot be destroyed here.
    ~SilenceDetector() override;
    std::optional<std::vector<std::pair<size_t, size_t>>> speechRanges(std::span<const float> samples,
                                                                       int paddingMs) override;
    // The silence detector over the voice-activity model; none when it cannot be made.
    static std::shared_ptr<SilenceDetector> create();

private:
    std::unique_ptr<SileroVAD> vad_;
    // Keeps calls from several threads from using the one detector at the same time.
    std::mutex mutex_;
};

} // namespace sayloft::app
