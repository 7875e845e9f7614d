#pragma once

#include "app/AppWindows.h"
#include "dictation/DictationPorts.h"
#include "dictation/PendingDictation.h"
#include "dictation/WhisperState.h"
#include "app/ApplicationState.h"
#include "app/UpdateManager.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <memory>

class StatusItem;

namespace sayloft::app {

// The tray, shortcut and window glue around the dictation controller: starts and stops
// dictations from the shortcut, the tray and links, queues files, and shows what a
// dictation's end asks for. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Services {
        WhisperState::Ports dictation;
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
    WhisperState* whisperState() const { return whisperState_.get(); }
    QMenu* statusMenu() { return &menu_; }
    UpdateManager& updateManager() { return updateManager_; }

    void toggleRecording();
    // Makes the active voice model ready. A local model that is not on disk opens the
    // download window, and the request (a recording, or the file) runs once it arrived.
    void ensureVoiceModelLoaded(std::function<void(bool ready)> done, std::optional<QString> file = std::nullopt);
    void cancelRecording();
    void continueRecording();

    // Arguments of a start or of a second instance: sayloft:// links and files.
    void handleOpenURLs(const QStringList& arguments);
    void transcribeFile(const QString& path);

    void buildContextMenu();
    // Shows the state's icon; a change into `complete` also plays the completion sound.
    void updateStatusIcon(bool stateChanged = false);
    void selectMode(const QString& key);
    void setRecordingViewMinimized(bool minimized);

    // Test hook: milliseconds since 1970.
    std::function<qint64()> clock;

signals:
    // A user-facing failure: title and message, shown as an alert.
    void alertRequested(const QString& title, const QString& message);

private:
    void startRecording();
    void downloadChanged(const QString& id, bool present, double value);
    // The window and shortcut glue of a dictation's end.
    void handleDictationEnded(const DictationEnd& end);
    // The dictation ended (inserted, failed or discarded): tells a lost microphone and
    // starts the next queued file.
    void dictationEnded();
    void closeRecordingWindow();
    void clearDisplayState();
    void postModeChangeShow(bool show);
    void startErrorReporting();
    void startDiarizer();
    void registerShortcuts();
    void registerObservers();
    void showAlert(const QString& title, const QString& message);
    qint64 now() const;

    Services services_;
    ApplicationState applicationState_;
    UpdateManager updateManager_;
    QMenu menu_;
    std::unique_ptr<WhisperState> whisperState_;
    std::shared_ptr<DiarizationPort> diarizer_;
    QTimer completeIconTimer_;
    std::deque<QString> fileQueue_;
    bool fileRunning_ = false;
    RecordingState chimedState_ = RecordingState::initializing;
    PendingDictation pending_;
};

} // namespace sayloft::app
