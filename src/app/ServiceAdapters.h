#pragma once

// The dictation ports bound to the real subsystems.

#include "dictation/DictationPorts.h"
#include "modes/ModeContextSource.h"

#include <QMimeData>
#include <QObject>
#include <memory>
#include <mutex>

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
class LlamaState;
class ModeManager;
class ModelManager;
class Recorder;
class ServiceAccount;
class SettingsManager;
class WebSocketManager;
class WhisperContext;

namespace sayloft::app {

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
    std::optional<QString> outputWavURL() const override;
    bool writeWavFile(std::span<const float> samples) override;
    void loadAudioFile(const QString& path, std::function<void(PortResult<RecordingSamples>)> done) override;
    void streamMicrophone(std::function<void(const std::vector<float>&)> listener) override;
    void streamSystemAudio(std::function<void(const std::vector<float>&)> listener) override;
    void stopStreaming() override;
    void setCaptureFailedHandler(std::function<void(const QString&)> handler) override;

private:
    Recorder& recorder_;
    QMetaObject::Connection captureFailed_;
};

class WhisperRecognizer final : public QObject, public LocalRecognizerPort {
public:
    void load(const QString& modelPath, std::function<void(bool)> done) override;
    void release() override;
    bool hasContext() const override { return bool(context_); }
    void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language, bool translate,
                    bool wordLevel, std::function<void(Transcript)> done) override;

private:
    std::shared_ptr<WhisperContext> context_;
};

class CloudRecognition final : public CloudRecognitionPort {
public:
    CloudRecognition(ServiceAccount& account, DeepgramTranscription& deepgram, CloudTranscription& upload)
        : account_(account)
        , deepgram_(deepgram)
        , upload_(upload)
    {
    }
    void shortlivedKey(std::function<void(PortResult<QString>)> done) override;
    void deepgramBatch(const RecordingSamples& samples, const QString& language, bool diarize, const QString& model,
                       const QStringList& keywords, const QString& key,
                       std::function<void(PortResult<Transcript>)> done) override;
    void openAIUpload(const RecordingSamples& samples, const QString& modelID, const QString& language, bool diarize,
                      const QString& apiKey, const QStringList& keywords,
                      std::function<void(PortResult<Transcript>)> done) override;

private:
    ServiceAccount& account_;
    DeepgramTranscription& deepgram_;
    CloudTranscription& upload_;
};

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

class ModesAdapter final : public ModesPort {
public:
    explicit ModesAdapter(ModeManager& modes)
        : modes_(modes)
    {
    }
    Mode activeMode() override;
    std::optional<Model> activeVoiceModel() override;
    Model activeVoiceModelOrDefault() override;
    std::optional<Model> activeLanguageModel() override;
    QList<Mode> modes() override;
    std::optional<Mode> readMode(const QString& key) override;
    std::optional<Mode> modeForURL(const QString& url) override;
    std::optional<Mode> modeForApp(const QString& name) override;
    void setActiveMode(const QString& key, bool notify) override;
    void migrateModes() override;
    void buildPrompt(const QString& prompt, const QString& text, const QString& clipboard, const QString& selection,
                     std::function<void(QString)> done) override;
    QString applyModelPromptTemplate(const Model& model, const QString& prompt, const QList<PromptExample>& examples,
                                     const QString& text) override;
    QString extractResponseContent(const QString& text, bool streaming) override;
    QString languageName(const QString& code) override;

private:
    ModeManager& modes_;
};

class KeychainSecretStore;

class ModelsAdapter final : public QObject, public ModelsPort {
public:
    explicit ModelsAdapter(ModelManager& models, KeychainSecretStore* secrets = nullptr)
        : models_(models)
        , secrets_(secrets)
    {
    }
    void whenKeysRead(std::function<void()> done) override;
    bool isDownloaded(const Model& model) override;
    bool isModelDownloaded(const Model& model) override;
    std::optional<Model> voiceModel(const QString& id) override;
    std::optional<Model> languageModel(const QString& id) override;
    QList<Model> voiceModelsOnDisk() override;
    void download(const Model& model) override;
    void setDownloadHandler(std::function<void(const QString&, bool, double)> handler) override;

private:
    ModelManager& models_;
    QMetaObject::Connection downloads_;
    KeychainSecretStore* secrets_;
};

// The local model through LlamaState; cloud chat through the given client function.
class LanguageModels final : public QObject, public LanguageModelPort {
public:
    using CloudComplete
        = std::function<void(const Model&, const QString&, const QList<PromptExample>&, const QString&,
                             std::function<void(const QString&)>, std::function<void(PortResult<QString>)>)>;
    LanguageModels(LlamaState& llama, CloudComplete cloud)
        : llama_(llama)
        , cloud_(std::move(cloud))
    {
    }
    void loadLocal(const Model& model, std::function<void(std::optional<QString>)> done) override;
    void completeCloud(const Model& model, const QString& prompt, const QList<PromptExample>& examples,
                       const QString& text, std::function<void(const QString&)> chunk,
                       std::function<void(PortResult<QString>)> done) override;
    void completeLocal(const QString& prompt, std::function<void(const QString&)> token,
                       std::function<void(PortResult<QString>)> done) override;

private:
    LlamaState& llama_;
    CloudComplete cloud_;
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
    void copyToClipboard(const QString& text) override;
    void saveClipboard() override;
    void restoreClipboard() override;
    void typeText(const QString& text) override;
    void simulatePaste() override;
    QString recentText(double seconds) override;
    QString recentClipboardText(double withinSeconds) override { return recentText(withinSeconds); }
    void checkTarget(QObject* context, std::function<void(bool confirmed)> done) override;

private:
    ClipboardManager& clipboard_;
    AxManager& ax_;
    std::shared_ptr<ClipboardSnapshot> saved_;
};

// The front application, its selection, focused element and names, over AT-SPI.
class FrontContext final : public QObject, public ContextPort, public ModeContextSource {
public:
    explicit FrontContext(AxManager& ax)
        : ax_(ax)
    {
    }
    std::optional<FrontApplication> frontmostApplication() override;
    std::optional<QString> selectedText() override;
    std::optional<FocusedElement> focusedElement() override;
    void namesFromFrontWindow(std::function<void(QStringList)> done) override;
    bool isAccessibilityTrusted() override;
    std::optional<FrontApplication> frontmostApplicationInfo() override { return frontmostApplication(); }
    std::optional<QString> focusedElementDescription() override;
    void namesFromFrontWindow(QObject* context, std::function<void(const QStringList&)> done) override;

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
    Loftdiarize* engine() const { return engine_.get(); }

private:
    std::shared_ptr<Loftdiarize> engine_;
    std::mutex mutex_;
};

// Starts the engine from the catalogue's three model files; none when one is missing or
// the engine cannot be created.
std::shared_ptr<Diarizer> startDiarizationEngine();

class SilenceDetector final : public SilenceDetectorPort {
public:
    explicit SilenceDetector(std::unique_ptr<SileroVAD> vad);
    ~SilenceDetector() override;
    std::optional<std::vector<std::pair<size_t, size_t>>> speechRanges(std::span<const float> samples,
                                                                       int paddingMs) override;
    // The silence detector over the voice-activity model; none when it cannot be made.
    static std::shared_ptr<SilenceDetector> create();

private:
    std::unique_ptr<SileroVAD> vad_;
    std::mutex mutex_;
};

} // namespace sayloft::app
