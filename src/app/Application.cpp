/*
 * Builds the program's long-lived objects, joins them through ports, services and signals, and
 * starts them. The members that Parts holds by value exist first; the constructor body then adds
 * the history, the dictation controller, the delegate, the recording window's binding and the
 * configuration views, each after the objects it takes pointers to. The controller's state changes
 * drive the capture of the front window and decide whether the HTML view's helper is kept. Once
 * all is wired, start loads the account key and then launches the delegate.
 */
#include "app/Application.h"
#include "models/ChatModelFor.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "audio/AudioManager.h"
#include "audio/Recorder.h"
#include "app/AppDelegate.h"
#include "app/ConfigurationViews.h"
#include "app/DesktopWindows.h"
#include "app/RecordingWindowBinding.h"
#include "app/KeychainSecretStore.h"
#include "app/DesktopInsertion.h"
#include "app/DiarizationAdapters.h"
#include "app/FrontContext.h"
#include "app/RecognitionAdapters.h"
#include "app/RecorderAdapter.h"
#include "app/ShortcutsAdapter.h"
#include "platform/alerts/Alerts.h"
#include "dictation/LanguageModelEngines.h"
#include "core/Logging.h"
#include "context/AXEnablerService.h"
#include "context/AxManager.h"
#include "context/ClipboardManager.h"
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"
#include "engines/CloudState.h"
#include "platform/x11/GlobalShortcuts.h"
#include "engines/CloudTranscription.h"
#include "engines/DeepgramTranscription.h"
#include "engines/LlamaState.h"
#include "engines/ServiceAccount.h"
#include "engines/WebSocketManager.h"
#include "history/HistoryManager.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "platform/accessibility/Accessible.h"
#include "platform/keychain/Keychain.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/LaunchOnLogin.h"
#include "settings/SettingsManager.h"
#include "ui/kit/HTMLViewHelpers.h"

namespace sayloft::app {

namespace {

// Lets the cloud state ask for the chat model without knowing the mode manager. Nothing is cached:
// each call asks the manager again, so a mode switched meanwhile counts at the next question.
class ChatModels final : public ChatModelSource {
public:
    explicit ChatModels(ModeManager& modes)
        : modes_(modes)
    {
    }
    std::optional<ChatModel> activeLanguageModel() const override
    {
        const std::optional<Model> m = modes_.activeLanguageModel();
        // No active model stays no model, so chatModelFor is never called without one.
        return m ? std::optional<ChatModel>(chatModelFor(*m)) : std::nullopt;
    }
    bool isLoftModeActive() const override { return modes_.isLoftModeActive(); }

private:
    ModeManager& modes_;
};

} // namespace

// Members are built from top to bottom and destroyed in reverse, and many take a pointer or
// reference to one above them. A new member therefore goes below everything it uses; placed
// higher, it would be handed an object whose constructor has not run, and would outlive it at the
// end.
struct Application::Parts {
    KeychainSecretStore secrets{Keychain::current()};
    AudioManager audio;
    ServiceAccount account{Keychain::current()};
    SettingsManager settings;
    ModelManager models{&secrets};
    // The shortcut chain: the registrar works on this backend, the keyboard manager on the
    // registrar, and the Shortcuts port further down on both of them.
    X11GlobalShortcuts shortcutBackend;
    ShortcutRegistrar registrar{&shortcutBackend};
    KeyboardManager keyboard{&registrar};
    AxManager ax;
    AXEnablerService enabler;
    ClipboardManager clipboardManager;
    FrontContext front{ax};
    DesktopInsertion clipboard{clipboardManager, ax};
    Shortcuts shortcuts{keyboard, registrar};
    ModeManager modes{&models, &front, &clipboard};
    Recorder recorder{audio};
    std::unique_ptr<HistoryManager> history;
    ChatModels chatModels{modes};
    CloudState cloudState{chatModels, account};
    LlamaState llama;
    CloudTranscription upload;
    DeepgramTranscription deepgram;
    WebSocketManager microphoneSocket, systemSocket;
    WhisperRecognizer whisper;
    RecorderAdapter recorderPort{recorder};
    CloudRecognition cloudPort{account, deepgram, upload};
    LiveSocket microphonePort{microphoneSocket}, systemPort{systemSocket};
    LanguageModelEngines languageModels{llama, &cloudState};
    // The diarization engine once started (after launch when its models arrive later).
    std::shared_ptr<DiarizationPort> diarizer;
    // Built once its ports are filled in, and declared below them so that it is destroyed before
    // them.
    std::unique_ptr<WhisperState> dictation;
    std::unique_ptr<RecordingWindowBinding> recordingWindow;
    std::unique_ptr<ConfigurationViews> configurationViews;
    // Before the view models and the recording window's binding that its windows show go.
    DesktopWindows windows;
    TrayStatusItem statusItem;
    // Declared last, so it goes first: its services are raw pointers to members above and
    // callbacks that capture Parts by reference.
    std::unique_ptr<AppDelegate> delegate;
};

Application::Application()
    : parts_(std::make_unique<Parts>())
{
    Parts& p = *parts_;
    // Asked for at each start without a look at the disk here; what has to be fetched is left to
    // the model manager.
    for (const Model& m : {Model::vadV1(), Model::segV1(), Model::embV1()})
        p.models.downloadInBackground(m);
    p.history = std::make_unique<HistoryManager>(nullptr);
    // No recording runs yet: a folder without meta.json is one an earlier run left.
    p.history->recoverInterruptedRecordings();

    WhisperState::Ports ports;
    ports.recorder = &p.recorderPort;
    ports.localRecognizer = &p.whisper;
    ports.cloud = &p.cloudPort;
    ports.microphoneSocket = &p.microphonePort;
    ports.systemSocket = &p.systemPort;
    ports.modes = &p.modes;
    ports.models = &p.models;
    ports.vocabulary = &p.settings;
    ports.context = &p.front;
    ports.insertion = &p.clipboard;
    ports.languageModels = &p.languageModels;
    ports.makeSilenceDetector = []() -> std::shared_ptr<SilenceDetectorPort> { return SilenceDetector::create(); };
    // Read at each call, because the engine can arrive after the controller was built; until one
    // is handed over the result is null.
    ports.diarizer = [&p] { return p.diarizer; };
    qCInfo(lcApp).noquote() << "Initializing whisperState";
    p.dictation = std::make_unique<WhisperState>(std::move(ports));

    AppDelegate::Services s;
    s.dictation = p.dictation.get();
    s.modes = &p.modes;
    s.models = &p.models;
    s.context = &p.front;
    s.shortcuts = &p.shortcuts;
    s.windows = &p.windows;
    s.statusItem = &p.statusItem;
    s.playCompletionSound = [&p] { p.audio.playRecordingCompleteSound(); };
    s.loginItemEnabled = [] { return LaunchOnLogin::isEnabled(); };
    s.setLoginItemEnabled = [](bool on) { LaunchOnLogin::setEnabled(on); };
    s.loadSettings = [&p] { p.settings.load(); };
    s.startDiarizer = []() -> std::shared_ptr<DiarizationPort> { return startDiarizationEngine(); };
    // Stores the engine where the controller's diarizer port above finds it at its next call, so
    // the ports need no rebuilding, and passes the inner engine to the history.
    s.diarizerStarted = [&p](std::shared_ptr<DiarizationPort> engine) {
        p.diarizer = engine;
        // A null engine or another kind of port makes the cast yield null; the history is then
        // left as it was.
        if (auto* diarizer = dynamic_cast<Diarizer*>(engine.get()))
            p.history->setLoftdiarize(diarizer->engine());
    };
    s.startClipboardObserving
        = [&p](std::function<void(const QString&)> changed) { p.clipboardManager.startObserving(std::move(changed)); };
    p.delegate = std::make_unique<AppDelegate>(s);
    AppDelegate* delegate = p.delegate.get();
    p.recordingWindow = std::make_unique<RecordingWindowBinding>(
        RecordingWindowBinding::Sources{&delegate->applicationState(), &p.modes, &p.keyboard, &p.recorder, &p.ax});
    delegate->connectRecordingWindow(*p.recordingWindow);
    p.windows.setRecordingWindow(p.recordingWindow.get());
    p.recordingWindow->bindDictation(p.dictation.get());
    // The window is built again with the model at the next dictation.
    connect(p.dictation.get(), &WhisperState::voiceModelUnloaded, p.recordingWindow.get(),
            &RecordingWindowBinding::releaseWindowWhenHidden);
    // The HTML view's helper (and its web engine) is kept while the local voice model stays
    // loaded, for the results of the dictations meanwhile, and ends with the model.
    connect(p.dictation.get(), &WhisperState::voiceModelUnloaded, this,
            [] { HTMLViewHelpers::shared().setKeepIdle(false); });
    // The window dictated into is the one in front when the recording starts: its tree is
    // walked then, once, off the main thread, and serves every reader of that dictation.
    WhisperState* state = p.dictation.get();
    // The HTML view's helper is kept for a dictation that a loaded local model recognises
    // (a mode without a known voice model falls back to the local default).
    connect(state, &WhisperState::currentStateChanged, this, [&p, state] {
        // A capture begun at Recording runs on through Processing and ends at Ready or Complete.
        // States that fall to the default change neither the capture nor the helper.
        switch (state->currentState()) {
        case RecordingState::Recording: p.ax.beginFrontWindowCapture(); break;
        case RecordingState::Processing: {
            // Example: a plan that names no voice model gives Model::small() here; if that one is
            // loaded and local, keep idle becomes true. A cloud model, or a local one not loaded,
            // makes it false.
            const Model voice = state->plan().voiceModel.value_or(Model::small());
            HTMLViewHelpers::shared().setKeepIdle(state->voiceModels().isLoaded(voice) && !voice.isCloud());
            break;
        }
        case RecordingState::Ready:
        case RecordingState::Complete: p.ax.endFrontWindowCapture(); break;
        default: break;
        }
    });
    // A shortcut the desktop holds: say which, why and what stands in, and offer the
    // settings where another one is recorded.
    connect(
        &p.keyboard, &KeyboardManager::shortcutNotInForce, this,
        [&p](const QString& name) {
            // The connection is queued, so this runs from the event loop and not inside the
            // signal: by then the constructor has made the configuration views, which the settings
            // button needs. The text is asked for only now, and an empty one means there is
            // nothing to show.
            const QString text = p.keyboard.shortcutProblemText(name);
            if (text.isEmpty())
                return;
            // The mode switcher's digits are no setting: nothing to record instead.
            if (name.startsWith(QStringLiteral("selectMode"))) {
                AlertPresenter::current().ask(AlertPresenter::Style::warning,
                                              QStringLiteral("A shortcut is not available"), text,
                                              {QStringLiteral("OK")});
                return;
            }
            const int answer = AlertPresenter::current().ask(
                AlertPresenter::Style::warning, QStringLiteral("A shortcut is not available"),
                text + QStringLiteral(" Another one can be recorded in Settings, Configuration."),
                {QStringLiteral("Open Settings"), QStringLiteral("OK")});
            if (answer == 0)
                p.configurationViews->openSettingsOn(QStringLiteral("configuration"));
        },
        Qt::QueuedConnection);
    connect(&p.enabler, &AXEnablerService::noAccessibilityTreeNotice, this,
            [&p](const QString& application, const QString& text) { p.statusItem.showMessage(application, text); });
    // Comes after the history is made, since its plain pointer is handed over here and used by the
    // views' callbacks.
    p.configurationViews = std::make_unique<ConfigurationViews>(
        p.windows,
        ConfigurationViews::Managers{&p.settings, &p.keyboard, &p.registrar, &p.audio, &p.modes, &p.models,
                                     p.history.get()});
    connect(p.delegate.get(), &AppDelegate::alertRequested, this, [](const QString& title, const QString& message) {
        qCInfo(lcApp).noquote() << QStringLiteral("Showing alert: ") + title;
        showErrorAlert(title, message);
    });
}

// Defined here because deleting Parts needs its complete type, which the header only declares.
Application::~Application() = default;

AppDelegate& Application::delegate()
{
    return *parts_->delegate;
}

void Application::start()
{
    // The cloud state and the cloud recognition share this account, so its key is loaded before
    // launching can set them to work.
    parts_->account.loadAccountKey();
    parts_->delegate->applicationDidFinishLaunching();
    if (AccessibilityService::current().isEnabled())
        parts_->enabler.start();
    LaunchOnLogin::followStoredSetting(this);
}

void Application::open(const QStringList& arguments)
{
    if (!arguments.isEmpty())
        parts_->delegate->handleOpenURLs(arguments);
}

} // namespace sayloft::app
