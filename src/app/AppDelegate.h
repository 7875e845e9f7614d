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

// Wires the dictation controller to the shortcuts, the tray menu (TrayMenu), the links
// and arguments (DeeplinkRouter), the dictations that wait (DictationQueue) and the
// windows: starts and stops dictations and shows what a dictation's end asks for.
// Main thread.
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

    void toggleRecording();
    void cancelRecording();
    void continueRecording();

    // Arguments of a start or of a second instance: sayloft:// links and files.
    void handleOpenURLs(const QStringList& arguments) { deeplinks_.open(arguments); }
    void transcribeFile(const QString& path) { queue_->transcribeFile(path); }

    void buildContextMenu() { tray_.rebuild(); }
    void selectMode(const QString& key);
    void setRecordingViewMinimized(bool minimized);

    // Longest wait for the front application that still picks the mode of a dictation:
    // the recording starts at once, and what depends on its mode follows the answer.
    static constexpr int modeChoiceBudgetMs = 300;

    // Test hook: milliseconds since 1970.
    std::function<qint64()> clock;

signals:
    // A user-facing failure: title and message, shown as an alert.
    void alertRequested(const QString& title, const QString& message);

private:
    void startRecording(bool showWindow);
    // The window and shortcut glue of a dictation's end.
    void handleDictationEnded(const DictationEnd& end);
    // The dictation ended (inserted, failed or discarded): tells a lost microphone and
    // starts the next queued file.
    void dictationEnded();
    void closeRecordingWindow();
    // Drops the recording under way; false when none runs.
    bool dropRecording();
    void clearDisplayState() { applicationState_.setDisplayState(std::nullopt); }
    void postModeChangeShow(bool show) { emit Notifications::hub().modeChangeShow(show); }
    void connectDictation();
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
