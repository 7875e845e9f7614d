/*
 * Routes requests from shortcuts, tray, deep links, the recording window and the notification hub
 * to one dictation object, and keeps windows and enabled keys in step with its state. A start runs
 * from toggleRecording through the queue's check to startRecording, which readies the language
 * model before the microphone. An end comes back through handleDictationEnded or cancelRecording,
 * and dictationEnded then lets the queue go on. The constructor makes the signal connections;
 * shortcuts and hub observers follow in applicationDidFinishLaunching.
 */
#include "app/AppDelegate.h"

#include "app/RecordingWindowBinding.h"
#include "settings/DiagnosticsSettings.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "core/Utilities.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"

namespace sayloft::app {

namespace {
using Shortcut = ShortcutsPort::Name;
UserDefaults& defaults()
{
    return UserDefaults::current();
}
} // namespace

// Members are initialised in the order of their declaration, and several initialisers dereference
// services_, so services_ has to be declared before them. The deep-link lambda reads whisperState_
// only when it is called. connectDictation has to run before connectRooms because it creates
// queue_, whose signals connectRooms connects.
AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , tray_(services_.statusItem, *services_.modes, *services_.shortcuts, updateManager_, *services_.dictation)
    , deeplinks_(*services_.modes, [this] { return whisperState_->currentState() == RecordingState::Recording; })
    , whisperState_(services_.dictation)
    , modeChoice_(*services_.modes, *services_.context, modeChoiceBudgetMs)
{
    connectDictation();
    connectRooms();
}

// The download-window handler captures this and uses queue_, so an empty handler replaces it
// before the members are destroyed.
AppDelegate::~AppDelegate()
{
    // The windows outlive the delegate.
    services_.windows->setDownloadWindowClosedHandler({});
}

// A set clock replaces the wall clock for the push-to-talk limit as well as for the logged
// durations.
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
    // Cancel, navigate and submit are enabled only while there is something for them to act on, so
    // they start disabled.
    services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    registerShortcuts();
    services_.shortcuts->setEnabled(Shortcut::navigateUp, false);
    services_.shortcuts->setEnabled(Shortcut::navigateDown, false);
    services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
    DiagnosticsSettings::applyErrorReporting();
    // A start that yields nothing here is tried again after each finished model download.
    startDiarizer();
    services_.modes->migrateModes();
    if (services_.loadSettings)
        services_.loadSettings();
    if (services_.startClipboardObserving)
        services_.startClipboardObserving([this](const QString& text) { whisperState_->clipboardChanged(text); });
    // Registers the login item only if the setting is on and the system does not report it yet. A
    // missing callback skips the step, and a setting that is off removes nothing here.
    if (defaults().boolValue(SettingsKey::launchOnLogin) && services_.loginItemEnabled && !services_.loginItemEnabled()
        && services_.setLoginItemEnabled) {
        services_.setLoginItemEnabled(true);
    }
    defaults().setValue(SettingsKey::hasLaunchedBefore, true);
    showOnboardingIfNeeded();
    registerObservers();
    buildContextMenu();
}

void AppDelegate::connectDictation()
{
    // The recording window shows the captured context through the application state.
    connect(whisperState_, &WhisperState::capturedContextChanged, this, [this] {
        applicationState_.setActiveClipboardContent(whisperState_->capturedClipboard());
        applicationState_.setActiveSelectionContent(whisperState_->capturedSelection());
    });
    connect(whisperState_, &WhisperState::dictationEnded, this, &AppDelegate::handleDictationEnded);
    connect(whisperState_, &WhisperState::pasteConfirmed, this, [this] { closeRecordingWindow(); });
    connect(whisperState_, &WhisperState::alertRequested, this, &AppDelegate::showAlert);
    // A state change shows the state's icon; only the change into `complete` chimes.
    connect(whisperState_, &WhisperState::currentStateChanged, this, [this] { tray_.showState(true); });
    // Created before the handler and the connection below, which both use queue_.
    queue_ = std::make_unique<DictationQueue>(DictationQueue::Parts{whisperState_, &whisperState_->voiceModels(),
                                                                    services_.modes, services_.models,
                                                                    services_.windows, services_.shortcuts});
    services_.windows->setDownloadWindowClosedHandler([this] { queue_->downloadWindowClosed(); });
    // Queued: the downloader has finished with the file before the change is handled.
    connect(services_.models, &ModelManager::downloadEntryChanged, queue_.get(), &DictationQueue::downloadChanged,
            Qt::QueuedConnection);
}

void AppDelegate::connectRooms()
{
    // Every path to a start (or stop) of a recording.
    connect(&tray_, &TrayMenu::toggleRecordingRequested, this, &AppDelegate::toggleRecording);
    connect(&deeplinks_, &DeeplinkRouter::toggleRecordingRequested, this, &AppDelegate::toggleRecording);
    connect(queue_.get(), &DictationQueue::startRecordingRequested, this, &AppDelegate::toggleRecording);
    // Queued: the key's handler returns before the recording starts.
    connect(this, &AppDelegate::toggleShortcutTriggered, this, &AppDelegate::toggleRecording, Qt::QueuedConnection);

    // Every path to a file's transcription (the hub's request is followed once launched).
    connect(&deeplinks_, &DeeplinkRouter::transcribeFileRequested, this, &AppDelegate::transcribeFile);
    connect(&tray_, &TrayMenu::transcribeFileRequested, this, &AppDelegate::chooseFileToTranscribe);

    connect(&tray_, &TrayMenu::modeSelected, this, &AppDelegate::selectMode);
    connect(&deeplinks_, &DeeplinkRouter::modeSelected, this, &AppDelegate::selectMode);
    connect(&tray_, &TrayMenu::historyRequested, this, [this] { services_.windows->openHistoryWindow(); });
    connect(&tray_, &TrayMenu::settingsRequested, this, [this] { services_.windows->openSettingsWindow(); });
    connect(&deeplinks_, &DeeplinkRouter::settingsRequested, this, [this] { services_.windows->openSettingsWindow(); });
    connect(&tray_, &TrayMenu::completionChimeRequested, this, [this] {
        if (services_.playCompletionSound)
            services_.playCompletionSound();
    });
    connect(&deeplinks_, &DeeplinkRouter::alertRequested, this, &AppDelegate::showAlert);
    connect(queue_.get(), &DictationQueue::alertRequested, this, &AppDelegate::showAlert);
    connect(queue_.get(), &DictationQueue::closeRecordingWindowRequested, this, &AppDelegate::closeRecordingWindow);
    connect(queue_.get(), &DictationQueue::dropRecordingRequested, this, &AppDelegate::dropRecording);
}

// Gives the window the same slots as the tray and the keys. Call it once for each window: a second
// call would connect the signals twice, and one click would then start and stop in a row.
void AppDelegate::connectRecordingWindow(RecordingWindowBinding& window)
{
    connect(&window, &RecordingWindowBinding::toggleRecordingRequested, this, &AppDelegate::toggleRecording);
    connect(&window, &RecordingWindowBinding::cancelRecordingRequested, this, &AppDelegate::cancelRecording);
}

void AppDelegate::chooseFileToTranscribe()
{
    services_.windows->chooseFileToTranscribe([this](const QString& chosen) { transcribeFile(chosen); });
}

void AppDelegate::registerShortcuts()
{
    ShortcutsPort* s = services_.shortcuts;
    auto toggle = [this] {
        qCDebug(lcApp).noquote() << "Toggle recording keydown handler";
        emit toggleShortcutTriggered();
    };
    // The first handler runs on the press, the second on the release. With push-to-talk on, a
    // press at 1000 ms released at 1150 ms leaves the recording running, while a release at 1200
    // ms or later toggles again and stops it.
    s->setHandlers(
        Shortcut::toggleRecording,
        [this, toggle] {
            // Stored before the toggle, since the release measures the hold time from this moment.
            applicationState_.setRecordingStartedAt(now());
            toggle();
        },
        [this, toggle] {
            if (defaults().boolValue(SettingsKey::pushToTalkEnabled)
                && now() - applicationState_.recordingStartedAt() >= 200)
                toggle();
        });
    s->setHandlers(Shortcut::cancelRecording,
                   [this] {
                       // One key with three meanings, checked in this order: close the mode
                       // choice, answer the open cancel question with "go on recording", or else
                       // cancel. The order matters, as closing the mode choice must not end a
                       // recording running behind it.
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
                       // The mode choice can be opened with no recording running, when the cancel
                       // key is off; it is needed here to close the choice.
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
    // An empty path means that no file is chosen yet, so the user is asked for one.
    QObject::connect(&Notifications::hub(), &Notifications::startTranscribeFromFile, this, [this](const QString& path) {
        if (!path.isEmpty())
            transcribeFile(path);
        else
            chooseFileToTranscribe();
    });
    // The recording goes on with the samples it has; the transcription uses the new
    // mode (and loads its voice model when needed).
    QObject::connect(&Notifications::hub(), &Notifications::modeActiveUpdate, this, [this] { buildContextMenu(); });
    // The navigation and submit keys are held only while the mode choice is shown, which leaves
    // them to other uses the rest of the time.
    QObject::connect(&Notifications::hub(), &Notifications::modeChangeShow, this, [this](bool show) {
        applicationState_.setIsModeChangeShown(show);
        services_.shortcuts->setEnabled(Shortcut::navigateUp, show);
        services_.shortcuts->setEnabled(Shortcut::navigateDown, show);
        services_.shortcuts->setEnabled(Shortcut::actionSubmit, show);
    });
    QObject::connect(&Notifications::hub(), &Notifications::cancelRecording, this, [this] { cancelRecording(); });
    QObject::connect(&Notifications::hub(), &Notifications::continueRecording, this, [this] { continueRecording(); });
    DiagnosticsSettings::followErrorReporting(this);
    QObject::connect(&Notifications::hub(), &Notifications::toggleRecordingWindowMinimize, this,
                     [this] { setRecordingViewMinimized(!applicationState_.isMinimized()); });
    QObject::connect(
        &Notifications::hub(), &Notifications::modelDownloadComplete, this, [this] { startDiarizer(); },
        Qt::QueuedConnection);
}

// Starts the diarizer at most once. While diarizer_ is null each call tries again; once it is set,
// later calls return at once, so this can be called after every download.
void AppDelegate::startDiarizer()
{
    if (diarizer_ || !services_.startDiarizer)
        return;
    diarizer_ = services_.startDiarizer();
    if (!diarizer_)
        return;
    qCInfo(lcApp).noquote() << "Initialized Loftdiarize";
    if (services_.diarizerStarted)
        services_.diarizerStarted(diarizer_);
}

// Onboarding appears only if it was never completed and something is still lacking: the
// accessibility permission or a voice model on disk. With both present it is skipped even though
// the completed setting stays false.
void AppDelegate::showOnboardingIfNeeded()
{
    if (defaults().boolValue(SettingsKey::completedOnboarding))
        return;
    if (!services_.context->isAccessibilityTrusted() || services_.models->voiceModelsOnDisk().isEmpty())
        services_.windows->showOnboarding();
}

// Starts or stops, depending on the state at the moment of the call. That state is captured once
// and also decides in the later callback, so a change during the model check does not turn this
// request into another one. During Processing or Printing the check still runs, but no recording
// starts.
void AppDelegate::toggleRecording()
{
    // A recording started by a press handled just before is stopped, whatever the
    // published state shows yet.
    const RecordingState captured
        = whisperState_->isRecording() ? RecordingState::Recording : whisperState_->currentState();
    // A start is already under way, so a second press in this short phase is ignored and neither
    // stops it nor starts another.
    if (captured == RecordingState::Initializing)
        return;
    const qint64 start = now();

    if (captured == RecordingState::Recording) {
        // Stopping never waits for the voice-model check; a mode not known yet is the active one.
        modeChoice_.cancel();
        // Without the recording view there is nothing left to dismiss, so the key is released now.
        // With the view it stays enabled, and cancelRecording can still discard the processing.
        if (!defaults().boolValue(SettingsKey::recordingViewEnabled))
            services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
        services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
        whisperState_->stopRecording();
        return;
    }

    // Opened at the press, before the model check, and only in the two states from which a
    // recording can start.
    if (captured == RecordingState::Ready || captured == RecordingState::Complete)
        modeChoice_.begin([this] { whisperState_->fixMode(); });

    QPointer<AppDelegate> self(this);
    // The answer may come after the delegate is gone, which is why the callback holds a QPointer
    // and tests it first.
    queue_->prepareRecording([self, captured, start](bool ready) {
        if (!self || !ready)
            return;
        qCDebug(lcApp).noquote() << QStringLiteral("Active model check took: %1ms").arg(self->now() - start);
        if (captured != RecordingState::Ready && captured != RecordingState::Complete)
            return;
        emit Notifications::hub().recordingStarted();
        qCDebug(lcApp).noquote() << "Starting recording...";
        const bool shown = defaults().boolValue(SettingsKey::recordingViewEnabled);
        // Set before the start, so that the window has a state to show and further presses are
        // ignored. Without the window this step is left out.
        if (shown)
            self->whisperState_->updateState(RecordingState::Initializing);
        self->startRecording(shown);
    });
}

// Readies the language model, then starts the microphone from the callback. That callback can run
// inside the call below or long after this function has returned; the prepared flag tells the two
// cases apart and is shared so that it outlives this stack frame.
void AppDelegate::startRecording(bool showWindow)
{
    QPointer<AppDelegate> self(this);
    auto prepared = std::make_shared<bool>(false);
    // The language model of the mode active at the key press; one picked later is
    // readied at the stop.
    whisperState_->prepareLanguageModel(services_.modes->activeMode(), [self, prepared] {
        *prepared = true;
        if (!self)
            return;
        const qint64 start = self->now();
        // Read once the language model is ready, not at the press: a choice settled in the
        // meantime counts as made at the start, and one still open is supplied later.
        const auto choice
            = self->modeChoice_.isOpen() ? WhisperState::ModeChoice::later : WhisperState::ModeChoice::atStart;
        self->whisperState_->startRecording(
            [self, start](std::optional<QString> error) {
                if (!self)
                    return;
                qCDebug(lcApp).noquote() << QStringLiteral("Start recording took: %1ms").arg(self->now() - start);
                if (error) {
                    // After a failed start the window goes first, then the reason is shown, and
                    // last the queue is released; without that final call the waiting files would
                    // stay blocked.
                    self->closeRecordingWindow();
                    self->showAlert(QStringLiteral("Could not start recording"), *error);
                    self->queue_->dictationEnded(); // the files that waited for it go on
                } else {
                    self->services_.shortcuts->setEnabled(Shortcut::cancelRecording, true);
                    self->services_.shortcuts->setEnabled(Shortcut::changeMode, true);
                }
            },
            choice);
    });
    // After the microphone (the window's first build takes a while), or at once while a
    // language model loads.
    if (showWindow && (!*prepared || whisperState_->isRecording())) {
        qCDebug(lcApp).noquote() << "Present recording view: Toggle recording ready/complete";
        services_.windows->presentRecordingView(false);
    }
}

// Handles the end of a dictation, successful or not. A complete one may leave its window open with
// the result, depending on the settings; any other end resets the tray icon, closes the window and
// shows the alert if there is one. Both paths finish in dictationEnded.
void AppDelegate::handleDictationEnded(const DictationEnd& end)
{
    if (end.complete) {
        if (defaults().boolValue(SettingsKey::closeRecordingViewEnabled)
            || !defaults().boolValue(SettingsKey::recordingViewEnabled)) {
            closeRecordingWindow();
        }
        // Tested after the possible close above. While the window stays visible the key remains
        // enabled, because cancelRecording uses it to dismiss the result and return to Ready.
        if (!services_.windows->isRecordingWindowVisible())
            services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    } else {
        tray_.showIdle();
        closeRecordingWindow();
        services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
        if (end.alert)
            showAlert(end.alert->title, end.alert->message);
    }
    dictationEnded();
}

// Also runs on a confirmed paste, so the state has to be tested: if another recording is running
// by then, its cancel key must stay enabled.
void AppDelegate::closeRecordingWindow()
{
    services_.windows->closeRecordingWindow();
    // Escape is released with the window unless a recording still runs.
    if (whisperState_->currentState() != RecordingState::Recording)
        services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
}

// Common last step of a dictation. A capture loss is reported before the queue moves on, so the
// message belongs to the dictation that just ended and not to the next one.
void AppDelegate::dictationEnded()
{
    if (const std::optional<QString> lost = whisperState_->takeCaptureLoss())
        showAlert(QStringLiteral("The recording stopped early"), *lost);
    queue_->dictationEnded();
}

// Cancels whatever is going on, in up to two steps. If the recording needs confirmation, the first
// call only shows the question and returns; a call made while the question is shown goes through.
// The cancel key itself does not confirm, since its handler continues the recording in that case.
void AppDelegate::cancelRecording()
{
    const RecordingState state
        = whisperState_->isRecording() ? RecordingState::Recording : whisperState_->currentState();
    if (state == RecordingState::Recording && whisperState_->needsCancelConfirmation()
        && applicationState_.displayState() != ApplicationState::DisplayState::cancelRecording) {
        applicationState_.setDisplayState(ApplicationState::DisplayState::cancelRecording);
        // Lets the submit key answer the question; continueRecording and the path below disable it
        // again.
        services_.shortcuts->setEnabled(Shortcut::actionSubmit, true);
        return;
    }
    modeChoice_.cancel();
    services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
    applicationState_.setDisplayState(std::nullopt);
    closeRecordingWindow();
    // The state captured at the top decides, not the one after the window has closed. Complete
    // merely returns to Ready, a recording is cancelled, and running processing is discarded.
    // Ready and Initializing need no call here beyond the reset of keys and window above.
    if (state == RecordingState::Complete)
        whisperState_->updateState(RecordingState::Ready);
    else if (state == RecordingState::Recording)
        whisperState_->cancelRecording();
    else if (state == RecordingState::Processing || state == RecordingState::Printing) {
        whisperState_->discardProcessing();
        // Called directly so that the queue goes on after discarded processing.
        dictationEnded();
    }
}

// Ends a running recording at the queue's request. Unlike cancelRecording it asks no question and
// leaves the window alone; with no recording running it does nothing.
void AppDelegate::dropRecording()
{
    if (!whisperState_->isRecording())
        return;
    modeChoice_.cancel();
    services_.shortcuts->setEnabled(Shortcut::cancelRecording, false);
    whisperState_->cancelRecording();
}

// Takes back the cancel question. The recording was never paused, so only the display and the
// submit key are reset, and the cancel key stays enabled for another try.
void AppDelegate::continueRecording()
{
    clearDisplayState();
    services_.shortcuts->setEnabled(Shortcut::actionSubmit, false);
}

// Keeps three places in step: the application state, the window and the stored setting. At launch
// it is called with the stored value, which is then written back unchanged.
void AppDelegate::setRecordingViewMinimized(bool minimized)
{
    applicationState_.setIsMinimized(minimized);
    services_.windows->setRecordingViewMinimized(minimized);
    defaults().setValue(SettingsKey::recordingViewIsMinimized, minimized);
}

void AppDelegate::selectMode(const QString& key)
{
    services_.modes->setActiveMode(key, true);
    // Rebuilt after the mode is set, so the menu is built with the new choice in place.
    buildContextMenu();
}

} // namespace sayloft::app
