#pragma once

#include "dictation/RecordingState.h"

#include <QMenu>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class ModeManager;
class ShortcutsPort;
class StatusItem;

namespace sayloft::app {

class UpdateManager;

// The tray icon and its menu: the icon shows the dictation's state (the change into
// `complete` chimes), the menu holds the actions, the modes and the voice model. A click
// on the icon opens the menu, or toggles the recording when the menu is turned off.
// Main thread.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleRecording;
        std::function<void()> chooseFileToTranscribe;
        std::function<void()> openHistory;
        std::function<void()> openSettings;
        std::function<void(const QString& key)> selectMode;
        std::function<void()> playCompletionSound;
        // The dictation's state; none until the dictation exists.
        std::function<std::optional<RecordingState>()> state;
    };
    TrayMenu(StatusItem* statusItem, ModeManager& modes, ShortcutsPort& shortcuts, UpdateManager& updates,
             Actions actions, QObject* parent = nullptr);

    QMenu* menu() { return &menu_; }
    // Builds the menu again from the modes, the shortcut and the settings.
    void rebuild();
    // Shows the state's icon; stateChanged marks a change of state, which chimes when it
    // is the change into `complete`.
    void showState(bool stateChanged);
    // The plain icon, whatever the state.
    void showIdle();

private:
    StatusItem* statusItem_;
    ModeManager& modes_;
    ShortcutsPort& shortcuts_;
    UpdateManager& updates_;
    Actions actions_;
    QMenu menu_;
    QTimer completeIconTimer_;
    RecordingState chimedState_ = RecordingState::Initializing;
};

} // namespace sayloft::app
