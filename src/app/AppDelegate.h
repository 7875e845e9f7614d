#pragma once

#include "app/AppWindows.h"
#include "app/ApplicationState.h"
#include "app/DeeplinkRouter.h"
#include "app/DictationQueue.h"
#include "app/FrontModeChoice.h"
#include "app/TrayMenu.h"
#include "app/UpdateManager.h"
#include "core/Notifications.h"
#include "dictation/DictationPorts.h"
#include "dictation/WhisperState.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>

class StatusItem;

namespace sayloft::app {

class RecordingWindowBinding;

// Wires the dictation controller to the shortcuts, the tray menu (TrayMenu), the links
// and arguments (DeeplinkRouter), the dictations that wait (DictationQueue) and the
// windows: starts and stops dictations and shows what a dictation's end asks for. The
// rooms ask by signal; connectRooms and connectRecordingWindow wire every request to its
// slot. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The dictation controller, built with its ports; lives longer than the delegate.
        WhisperState* dictation = nullptr;
        ModeManager* modes = nullptr;
        ModelManager* models = nullptr;
        // Asked whether accessibility is granted and which application is in front.
        ContextPort* context = nullptr;
        ShortcutsPort* shortcuts = nullptr;
        AppWindows* windows = nullptr;
        StatusItem* statusItem = nullptr;
        std::function<void()> playCompletionSound;
        // Starts the diarization engine when its model files are present; none otherwise.
        std::function<std::shared_ptr<DiarizationPort>()> startDiarizer;
        // Hands a diarization engine started after launch to the history too.
        std::function<void(std::shared_ptr<DiarizationPort>)> diarizerStarted;
        std::function<bool()> loginItemEnabled;
        std::function<void(bool)> setLoginItemEnabled;
        std::function<void()> loadSettings;
        std::function<void(std::function<void(const QString&)>)> startClipboardObserving;
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Opens the onboarding unless it was completed, when accessibility is not granted or
    // no voice model is on disk.
    void showOnboardingIfNeeded();

    ApplicationState& applicationState() { return applicationState_; }
    WhisperState* whisperState() const { return whisperState_; }
    QMenu* statusMenu() { return tray_.menu(); }
    UpdateManager& updateManager() { return updateManager_; }

    // The recording window's buttons ask by signal too.
    void connectRecordingWindow(RecordingWindowBinding& window);

    void buildContextMenu() { tray_.rebuild(); }
    void setRecordingViewMinimized(bool minimized);

public slots:
    // Every start and stop of a recording comes here: the tray, the links, the shortcut,
    // the recording window, and the recording that waited for its voice model.
    void toggleRecording();
    void cancelRecording();
    void continueRecording();
    // Every file to transcribe comes here; it waits its turn in the queue.
    void transcribeFile(const QString& path) { queue_->transcribeFile(path); }
    // Arguments of a start or of a second instance: sayloft:// links and files.
    void handleOpenURLs(const QStringList& arguments) { deeplinks_.open(arguments); }
    void selectMode(const QString& key);

public:
    // Longest wait for the front application that still picks the mode of a dictation:
    // the recording starts at once, and what depends on its mode follows the answer.
    static constexpr int modeChoiceBudgetMs = 300;

    // Test hook: milliseconds since 1970.
    std::function<qint64()> clock;

signals:
    // A user-facing failure: title and message, shown as an alert.
    void alertRequested(const QString& title, const QString& message);
    // The toggle shortcut was pressed, or released after a hold with push-to-talk.
    void toggleShortcutTriggered();

private:
    void startRecording(bool showWindow);
    // The window and shortcut glue of a dictation's end.
    void handleDictationEnded(const DictationEnd& end);
    // The dictation ended (inserted, failed or discarded): tells a lost microphone and
    // starts the next queued file.
    void dictationEnded();
    void closeRecordingWindow();
    // Drops the recording under way, if one runs.
    void dropRecording();
    // The file dialog; the chosen file is transcribed.
    void chooseFileToTranscribe();
    void clearDisplayState() { applicationState_.setDisplayState(std::nullopt); }
    void postModeChangeShow(bool show) { emit Notifications::hub().modeChangeShow(show); }
    void connectDictation();
    // The requests of the tray, the links and the queue to the slots that answer them.
    void connectRooms();
    void startDiarizer();
    void registerShortcuts();
    void registerObservers();
    void showAlert(const QString& title, const QString& message);
    qint64 now() const;

    Services services_;
    ApplicationState applicationState_;
    UpdateManager updateManager_;
    TrayMenu tray_;
    DeeplinkRouter deeplinks_;
    WhisperState* const whisperState_;
    std::unique_ptr<DictationQueue> queue_;
    std::shared_ptr<DiarizationPort> diarizer_;
    // The mode of the dictation a key press starts; its recording is told once it is known.
    FrontModeChoice modeChoice_;
};

} // namespace sayloft::app
