#include "app/AppDelegate.h"

#include "app/Deeplinks.h"
#include "core/BundleInfo.h"
#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "engines/Language.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace sayloft::app {

namespace {
using Shortcut = ShortcutsPort::Name;
UserDefaults& defaults()
{
    return UserDefaults::shared();
}
} // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
{
    completeIconTimer_.setSingleShot(true);
    completeIconTimer_.setInterval(4000);
    connect(&completeIconTimer_, &QTimer::timeout, this, [this] {
        if (whisperState_ && whisperState_->currentState() == RecordingState::complete)
            services_.statusItem->setIcon(QStringLiteral("Icon"));
    });
    if (services_.statusItem) {
        connect(services_.statusItem, &StatusItem::leftClicked, this, [this] {
            qCDebug(lcApp).noquote() << "Toggle recording menubar click";
            toggleRecording();
        });
        connect(services_.statusItem, &StatusItem::rightClicked, this,
                [this] { services_.statusItem->popUpMenu(&menu_); });
    }
}

AppDelegate::~AppDelegate()
{
}

qint64 AppDelegate::now() const
{
    return clock ? clock() : nowMilliseconds();
}

void AppDelegate::showAlert(const QString& title, const QString& message)
{
    emit alertRequested(title, message);
}

void AppDelegate::applicationDidFinishLaunching()
{
    setRecordingViewMinimized(defaults().boolValue(SettingsKey::recordingViewIsMinimized));
    services_.shortcuts->applyDefaultShortcuts();
    services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    registerShortcuts();
    services_.shortcuts->setEnabled(Shortcut::navigateUp, false);
    services_.shortcuts->setEnabled(Shortcut::navigateDown, false);
    services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
    startErrorReporting();
    startDiarizer();
    services_.dictation.modes->migrateModes();
    if (services_.loadSettings)
        services_.loadSettings();
    if (services_.startClipboardObserving)
        services_.startClipboardObserving([this](const QString& text) {
            if (whisperState_)
                whisperState_->clipboardChanged(text);
        });
    if (defaults().boolValue(SettingsKey::launchOnLogin) && services_.loginItemEnabled && !services_.loginItemEnabled()
        && services_.setLoginItemEnabled) {
        services_.setLoginItemEnabled(true);
    }
    defaults().setValue(SettingsKey::hasLaunchedBefore, true);
    showOnboardingIfNeeded();

    qCInfo(lcApp).noquote() << "Initializing whisperState";
    whisperState_ = std::make_unique<WhisperState>(services_.dictation, diarizer_);
    // The recording window shows the captured context through the application state.
    connect(whisperState_.get(), &WhisperState::capturedContextChanged, this, [this] {
        applicationState_.setActiveClipboardContent(whisperState_->capturedClipboard());
        applicationState_.setActiveSelectionContent(whisperState_->capturedSelection());
    });
    connect(whisperState_.get(), &WhisperState::dictationEnded, this, &AppDelegate::handleDictationEnded);
    connect(whisperState_.get(), &WhisperState::pasteConfirmed, this, [this] { closeRecordingWindow(); });
    connect(whisperState_.get(), &WhisperState::alertRequested, this, &AppDelegate::showAlert);
    // A state change shows the state's icon; only the change into `complete` chimes.
    connect(whisperState_.get(), &WhisperState::currentStateChanged, this, [this] { updateStatusIcon(true); });
    registerObservers();
    // Queued: the downloader has finished with the file before the change is handled.
    connect(services_.dictation.models, &ModelManager::downloadEntryChanged, this, &AppDelegate::downloadChanged,
            Qt::QueuedConnection);
    buildContextMenu();
}

void AppDelegate::registerShortcuts()
{
    ShortcutsPort* s = services_.shortcuts;
    s->setHandlers(
        Shortcut::toggleRecording,
        [this] {
            applicationState_.setRecordingStartedAt(now());
            QMetaObject::invokeMethod(
                this,
                [this] {
                    qCDebug(lcApp).noquote() << "Toggle recording keydown handler";
                    toggleRecording();
                },
                Qt::QueuedConnection);
        },
        [this] {
            if (!defaults().boolValue(SettingsKey::pushToTalkEnabled))
                return;
            if (now() - applicationState_.recordingStartedAt() < 200)
                return;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    qCDebug(lcApp).noquote() << "Toggle recording keydown handler";
                    toggleRecording();
                },
                Qt::QueuedConnection);
        });
    s->setHandlers(Shortcut::cancelRecording,
                   [this] {
                       if (applicationState_.isModeChangeShown()) {
                           postModeChangeShow(false);
                           clearDisplayState();
                       } else if (applicationState_.displayState() == ApplicationState::DisplayState::cancelRecording) {
                           continueRecording();
                       } else {
                           cancelRecording();
                       }
                   },
                   {});
    s->setHandlers(Shortcut::changeMode,
                   [this] {
                       qCDebug(lcApp).noquote() << "Present recording view: Change mode";
                       services_.windows->presentRecordingView(true);
                       postModeChangeShow(true);
                       services_.shortcuts->setEnabled(Shortcut::cancelRecording, true);
                   },
                   {});
    s->setHandlers(Shortcut::navigateUp, [] { emit Notifications::hub().navigateUp(); }, {});
    s->setHandlers(Shortcut::navigateDown, [] { emit Notifications::hub().navigateDown(); }, {});
    s->setHandlers(Shortcut::actionSubmit, [] { emit Notifications::hub().actionSubmit(); }, {});
}

void AppDelegate::registerObservers()
{
    QObject::connect(&Notifications::hub(), &Notifications::modeStateUpdated, this, [this] { buildContextMenu(); });
    QObject::connect(&Notifications::hub(), &Notifications::menubarConfigurationChange, this,
                     [this] { buildContextMenu(); });
    QObject::connect(&Notifications::hub(), &Notifications::startTranscribeFromFile, this, [this](const QString& path) {
        if (!path.isEmpty())
            transcribeFile(path);
        else
            services_.windows->chooseFileToTranscribe([this](const QString& chosen) { transcribeFile(chosen); });
    });
    // The recording goes on with the samples it has; the transcription uses the new
    // mode (and loads its voice model when needed).
    QObject::connect(&Notifications::hub(), &Notifications::modeActiveUpdate, this, [this] { buildContextMenu(); });
    QObject::connect(&Notifications::hub(), &Notifications::modeChangeShow, this, [this](bool show) {
        applicationState_.setIsModeChangeShown(show);
        services_.shortcuts->setEnabled(Shortcut::navigateUp, show);
        services_.shortcuts->setEnabled(Shortcut::navigateDown, show);
        services_.shortcuts->setEnabled(Shortcut::actionSubmit, show);
    });
    QObject::connect(&Notifications::hub(), &Notifications::cancelRecording, this, [this] { cancelRecording(); });
    QObject::connect(&Notifications::hub(), &Notifications::continueRecording, this, [this] { continueRecording(); });
    QObject::connect(&Notifications::hub(), &Notifications::toggleErrorTracking, this, [this] {
        if (defaults().boolValue(SettingsKey::errorLoggingEnabled))
            startErrorReporting();
        else
            CrashReporter::shared().stop();
    });
    QObject::connect(&Notifications::hub(), &Notifications::toggleRecordingWindowMinimize, this,
                     [this] { setRecordingViewMinimized(!applicationState_.isMinimized()); });
    QObject::connect(
        &Notifications::hub(), &Notifications::modelDownloadComplete, this, [this] { startDiarizer(); },
        Qt::QueuedConnection);
}

void AppDelegate::startErrorReporting()
{
    if (!defaults().boolValue(SettingsKey::errorLoggingEnabled))
        return;
    const QUrl endpoint(defaults().stringValue(SettingsKey::crashReportEndpoint));
    if (endpoint.isValid() && !endpoint.isEmpty())
        CrashReporter::shared().start(endpoint);
}

void AppDelegate::startDiarizer()
{
    if (diarizer_ || !services_.startDiarizer)
        return;
    diarizer_ = services_.startDiarizer();
    if (!diarizer_)
        return;
    qCDebug(lcApp).noquote() << "Initialized Loftdiarize";
    if (whisperState_)
        whisperState_->setDiarizer(diarizer_);
    if (services_.diarizerStarted)
        services_.diarizerStarted(diarizer_);
}

void AppDelegate::showOnboardingIfNeeded()
{
    if (defaults().boolValue(SettingsKey::completedOnboarding))
        return;
    if (!services_.dictation.context->isAccessibilityTrusted()
        || services_.dictation.models->voiceModelsOnDisk().isEmpty())
        services_.windows->showOnboarding();
}

void AppDelegate::toggleRecording()
{
    if (!whisperState_)
        return;
    const RecordingState captured = whisperState_->currentState();
    if (captured == RecordingState::initializing)
        return;
    qint64 start = now();
    ModeManager* modes = services_.dictation.modes;

    if (captured == RecordingState::recording) {
        // Stopping never waits for the voice-model check.
        if (!defaults().boolValue(SettingsKey::recordingViewEnabled))
            services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
        services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
        whisperState_->stopRecording();
        return;
    }

    if (captured == RecordingState::ready || captured == RecordingState::complete) {
        if (const std::optional<FrontApplication> app = services_.dictation.context->frontmostApplication()) {
            qCDebug(lcApp).noquote() << QStringLiteral("Frontmost app: ") + app->name;
            std::optional<Mode> found;
            QString reason;
            if (app->url) {
                found = modes->modeForURL(*app->url);
                reason = QStringLiteral("url ") + *app->url;
            }
            if (!found) {
                found = modes->modeForApp(app->name);
                reason = QStringLiteral("app ") + app->name;
            }
            if (found && found->key != modes->activeMode().key) {
                qCDebug(lcApp).noquote() << QStringLiteral("Found mode %1 for %2").arg(found->name, reason);
                modes->setActiveMode(found->key, true);
            }
        }
        qCDebug(lcApp).noquote() << QStringLiteral("Active application check took: %1ms").arg(now() - start);
        start = now();
    }

    QPointer<AppDelegate> self(this);
    ensureVoiceModelLoaded([self, captured, start](bool ready) {
        if (!self || !ready)
            return;
        qCDebug(lcApp).noquote() << QStringLiteral("Active model check took: %1ms").arg(self->now() - start);
        if (captured != RecordingState::ready && captured != RecordingState::complete)
            return;
        emit Notifications::hub().recordingStarted();
        qCDebug(lcApp).noquote() << "Starting recording...";
        if (defaults().boolValue(SettingsKey::recordingViewEnabled)) {
            self->whisperState_->updateState(RecordingState::initializing);
            qCDebug(lcApp).noquote() << "Present recording view: Toggle recording ready/complete";
            self->services_.windows->presentRecordingView(false);
        }
        self->startRecording();
    });
}

void AppDelegate::ensureVoiceModelLoaded(std::function<void(bool)> done, std::optional<QString> file)
{
    pending_.drop(); // this request is the newest
    if (whisperState_->isModelLoaded()) {
        done(true);
        return;
    }
    const Model model = services_.dictation.modes->activeVoiceModelOrDefault();
    if (!model.isCloud() && !services_.dictation.models->isDownloaded(model)) {
        pending_.remember({model.id, std::move(file)});
        services_.windows->showDownloadWindow(model);
        done(false);
        return;
    }
    if (defaults().boolValue(SettingsKey::recordingViewEnabled)) {
        qCDebug(lcApp).noquote() << "Present recording view: Model load";
        services_.windows->presentRecordingView(false);
    }
    QPointer<AppDelegate> self(this);
    whisperState_->loadModel([self, done](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            self->closeRecordingWindow();
            self->showAlert(
                QStringLiteral("Could not load selected model"),
                QStringLiteral(
                    "Try switching models, restarting sayloft and quitting resource intensive applications."));
            done(false);
            return;
        }
        done(true);
    });
}

void AppDelegate::startRecording()
{
    QPointer<AppDelegate> self(this);
    whisperState_->prepareLanguageModel([self] {
        if (!self)
            return;
        const qint64 start = self->now();
        self->whisperState_->startRecording([self, start](std::optional<QString> error) {
            if (!self)
                return;
            qCDebug(lcApp).noquote() << QStringLiteral("Start recording took: %1ms").arg(self->now() - start);
            if (error) {
                self->closeRecordingWindow();
                self->showAlert(QStringLiteral("Could not start recording"), *error);
            } else {
                self->services_.shortcuts->setEnabled(Shortcut::cancelRecording, true);
                self->services_.shortcuts->setEnabled(Shortcut::changeMode, true);
            }
        });
    });
}

void AppDelegate::handleDictationEnded(const DictationEnd& end)
{
    if (end.complete) {
        if (defaults().boolValue(SettingsKey::closeRecordingViewEnabled) || end.inField
            || !defaults().boolValue(SettingsKey::recordingViewEnabled)) {
            closeRecordingWindow();
        }
        if (!services_.windows->isRecordingWindowVisible())
            services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    } else {
        services_.statusItem->setIcon(QStringLiteral("Icon"));
        closeRecordingWindow();
        services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
        if (end.alert)
            showAlert(end.alert->title, end.alert->message);
    }
    dictationEnded();
}

void AppDelegate::closeRecordingWindow()
{
    services_.windows->closeRecordingWindow();
    // Escape is released with the window unless a recording still runs.
    if (!whisperState_ || whisperState_->currentState() != RecordingState::recording)
        services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
}

void AppDelegate::dictationEnded()
{
    if (const std::optional<QString> lost = whisperState_->takeCaptureLoss())
        showAlert(QStringLiteral("The recording stopped early"), *lost);
    if (!fileRunning_)
        return;
    fileRunning_ = false;
    if (fileQueue_.empty())
        return;
    const QString next = fileQueue_.front();
    fileQueue_.pop_front();
    QMetaObject::invokeMethod(
        this, [this, next] { transcribeFile(next); }, Qt::QueuedConnection);
}

void AppDelegate::cancelRecording()
{
    if (!whisperState_)
        return;
    const RecordingState state = whisperState_->currentState();
    if (state == RecordingState::recording && whisperState_->needsCancelConfirmation()
        && applicationState_.displayState() != ApplicationState::DisplayState::cancelRecording) {
        applicationState_.setDisplayState(ApplicationState::DisplayState::cancelRecording);
        services_.shortcuts->setEnabled(Shortcut::actionSubmit, true);
        return;
    }
    services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
    applicationState_.setDisplayState(std::nullopt);
    closeRecordingWindow();
    if (state == RecordingState::complete)
        whisperState_->updateState(RecordingState::ready);
    else if (state == RecordingState::recording)
        whisperState_->cancelRecording();
    else if (state == RecordingState::processing || state == RecordingState::printing) {
        whisperState_->discardProcessing();
        dictationEnded();
    }
}

void AppDelegate::continueRecording()
{
    clearDisplayState();
    services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
}

void AppDelegate::clearDisplayState()
{
    applicationState_.setDisplayState(std::nullopt);
}

void AppDelegate::postModeChangeShow(bool show)
{
    emit Notifications::hub().modeChangeShow(show);
}

void AppDelegate::setRecordingViewMinimized(bool minimized)
{
    applicationState_.setIsMinimized(minimized);
    services_.windows->setRecordingViewMinimized(minimized);
    defaults().setValue(SettingsKey::recordingViewIsMinimized, minimized);
}

void AppDelegate::handleOpenURLs(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        const DeeplinkCommand command = parseDeeplink(argument);
        qCDebug(lcApp).noquote() << QStringLiteral("Deeplink url: ") + argument;
        qCDebug(lcApp).noquote() << QStringLiteral("Deeplink action: ") + command.raw;
        switch (command.kind) {
        case DeeplinkCommand::Kind::toggleRecord: {
            const bool recording = whisperState_ && whisperState_->currentState() == RecordingState::recording;
            // A link never starts a recording the user cannot see.
            if (!recording && !defaults().boolValue(SettingsKey::recordingViewEnabled)) {
                qCWarning(lcApp).noquote()
                    << "Deeplink: not starting a recording while the recording window is disabled";
                break;
            }
            qCDebug(lcApp).noquote() << "Deeplink: Toggling record";
            toggleRecording();
            break;
        }
        case DeeplinkCommand::Kind::activateMode: {
            qCInfo(lcApp).noquote() << QStringLiteral("Deeplink: Switching to %1 mode").arg(command.modeKey);
            bool listed = false;
            for (const Mode& mode : services_.dictation.modes->modes())
                listed = listed || mode.key == command.modeKey;
            if (!listed) {
                qCCritical(lcApp).noquote()
                    << QStringLiteral("Couldn't find mode (%1) on deeplink switch").arg(command.modeKey);
                return;
            }
            selectMode(command.modeKey);
            break;
        }
        case DeeplinkCommand::Kind::openSettings:
            qCInfo(lcApp).noquote() << "Deeplink: Opening settings";
            services_.windows->openSettingsWindow();
            break;
        case DeeplinkCommand::Kind::transcribeFile:
            if (QFileInfo(command.filePath).isFile())
                transcribeFile(command.filePath);
            else
                showAlert(QStringLiteral("Could not transcribe file"),
                          QStringLiteral("%1 is not a file").arg(command.filePath));
            break;
        case DeeplinkCommand::Kind::unknown: break;
        }
    }
}

void AppDelegate::transcribeFile(const QString& path)
{
    if (!whisperState_)
        return;
    const RecordingState state = whisperState_->currentState();
    const bool dictating = state == RecordingState::recording || state == RecordingState::processing
        || state == RecordingState::printing;
    if (fileRunning_ || dictating) {
        // One file at a time: the others wait their turn, each with its own recording.
        qCInfo(lcApp).noquote() << "A transcription is running; the file waits in the queue";
        fileQueue_.push_back(path);
        return;
    }
    fileRunning_ = true;
    if (defaults().boolValue(SettingsKey::recordingViewEnabled)) {
        services_.shortcuts->setEnabled(Shortcut::cancelRecording, true);
        qCDebug(lcApp).noquote() << "Present recording view: Transcribe from file";
        services_.windows->presentRecordingView(false);
    }
    QPointer<AppDelegate> self(this);
    ensureVoiceModelLoaded(
        [self, path](bool ready) {
            if (!self)
                return;
            if (!ready) {
                self->fileQueue_.clear();
                self->fileRunning_ = false;
                return;
            }
            self->whisperState_->prepareLanguageModel([self, path] {
                if (self)
                    self->whisperState_->transcribeFile(path);
            });
        },
        path);
}

void AppDelegate::downloadChanged(const QString& id, bool present, double value)
{
    const std::optional<PendingDictation::Request> request = pending_.downloadChanged(id, present, value);
    if (!request || !whisperState_)
        return;
    if (request->file) {
        qCDebug(lcApp).noquote() << "The voice model arrived: transcribing the file that waited for it";
        transcribeFile(*request->file);
        return;
    }
    const RecordingState state = whisperState_->currentState();
    if (state != RecordingState::ready && state != RecordingState::complete) {
        qCDebug(lcApp).noquote() << "The voice model arrived while the controller is busy; the recording is dropped";
        return;
    }
    qCDebug(lcApp).noquote() << "The voice model arrived: starting the recording that waited for it";
    toggleRecording();
}

void AppDelegate::selectMode(const QString& key)
{
    services_.dictation.modes->setActiveMode(key, true);
    buildContextMenu();
}

void AppDelegate::updateStatusIcon(bool stateChanged)
{
    if (!whisperState_ || !services_.statusItem)
        return;
    const RecordingState previous = chimedState_;
    if (stateChanged)
        chimedState_ = whisperState_->currentState();
    const auto chimedState_ = previous;
    switch (whisperState_->currentState()) {
    case RecordingState::initializing: services_.statusItem->setIcon(QStringLiteral("IconLoading")); break;
    case RecordingState::ready: services_.statusItem->setIcon(QStringLiteral("Icon")); break;
    case RecordingState::recording: services_.statusItem->setIcon(QStringLiteral("IconRecording")); break;
    case RecordingState::processing:
    case RecordingState::printing: services_.statusItem->setIcon(QStringLiteral("IconWorking")); break;
    case RecordingState::complete:
        if (stateChanged && chimedState_ != RecordingState::complete && services_.playCompletionSound)
            services_.playCompletionSound();
        services_.statusItem->setIcon(QStringLiteral("IconComplete"));
        if (!defaults().boolValue(SettingsKey::recordingViewEnabled))
            completeIconTimer_.start();
        break;
    }
}

void AppDelegate::buildContextMenu()
{
    updateStatusIcon(false);
    menu_.clear();
    ModeManager* modes = services_.dictation.modes;
    QString shortcut = services_.shortcuts->describe(Shortcut::toggleRecording);
    QAction* toggle = menu_.addAction(QStringLiteral("Start/Stop Recording")
                                      + (shortcut.isEmpty() ? QString() : QStringLiteral("\t") + shortcut));
    connect(toggle, &QAction::triggered, this, [this] {
        qCDebug(lcApp).noquote() << "Toggle recording from menu";
        toggleRecording();
    });
    connect(menu_.addAction(QStringLiteral("Transcribe File...")), &QAction::triggered, this, [this] {
        services_.windows->chooseFileToTranscribe([this](const QString& chosen) { transcribeFile(chosen); });
    });
    connect(menu_.addAction(QStringLiteral("History...")), &QAction::triggered, this,
            [this] { services_.windows->openHistoryWindow(); });
    QAction* settings = menu_.addAction(QStringLiteral("Settings..."));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings, &QAction::triggered, this, [this] { services_.windows->openSettingsWindow(); });
    menu_.addSeparator();
    const QList<Mode> all = modes->modes();
    const Mode active = modes->activeMode();
    if (all.size() >= 2) {
        QMenu* select = menu_.addMenu(QStringLiteral("Select Mode"));
        for (const Mode& mode : all) {
            QAction* item = select->addAction(mode.name);
            item->setCheckable(true);
            item->setChecked(mode.key == active.key);
            const QString key = mode.key;
            connect(item, &QAction::triggered, this, [this, key] { selectMode(key); });
        }
        menu_.addAction(QStringLiteral("%1 (%2)").arg(active.name, Language::find(active.language).name))
            ->setEnabled(false);
    }
    menu_.addAction(modes->activeVoiceModelOrDefault().displayName())->setEnabled(false);
    menu_.addSeparator();
    menu_.addAction(QStringLiteral("Version ") + BundleInfo::appVersion())->setEnabled(false);
    menu_.addAction(updateManager_.checkForUpdatesMenuItem(&menu_));
    QAction* quit = menu_.addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    if (services_.statusItem)
        services_.statusItem->setMenu(defaults().boolValue(SettingsKey::menubarClickStartsRecording) ? nullptr
                                                                                                     : &menu_);
}

} // namespace sayloft::app
