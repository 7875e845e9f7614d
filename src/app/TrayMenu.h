#pragma once

#include "dictation/RecordingState.h"

#include <QMenu>
#include <QObject>
#include <QTimer>

class ModeManager;
class ShortcutsPort;
class StatusItem;
class WhisperState;

namespace sayloft::app {

class UpdateManager;

// The tray icon and its menu: the icon shows the dictation's state (the change into
// `complete` chimes), the menu holds the actions, the modes and the voice model. A click
// on the icon opens the menu, or toggles the recording when the menu is turned off. What
// the user picks is told by signal. Main thread.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    // The icon shows the state of dictation.
    TrayMenu(StatusItem* statusItem, ModeManager& modes, ShortcutsPort& shortcuts, UpdateManager& updates,
             const WhisperState& dictation, QObject* parent = nullptr);

    QMenu* menu() { return &menu_; }
    // Builds the menu again from the modes, the shortcut and the settings.
    void rebuild();
    // Shows the state's icon; stateChanged marks a change of state, which chimes when it
    // is the change into `complete`.
    void showState(bool stateChanged);
    // The plain icon, whatever the state.
    void showIdle();

signals:
    // A click on the icon (with the menu turned off) or the menu's start/stop item.
    void toggleRecordingRequested();
    void transcribeFileRequested();
    void historyRequested();
    void settingsRequested();
    void modeSelected(const QString& key);
    // The state changed into `complete`.
    void completionChimeRequested();

private:
    StatusItem* statusItem_;
    ModeManager& modes_;
    ShortcutsPort& shortcuts_;
    UpdateManager& updates_;
    const WhisperState& dictation_;
    QMenu menu_;
    QTimer completeIconTimer_;
    RecordingState chimedState_ = RecordingState::Initializing;
};

} // namespace sayloft::app
