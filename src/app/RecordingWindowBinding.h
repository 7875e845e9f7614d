#pragma once

#include "ui/kit/LiveImage.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

class AxManager;
class KeyboardManager;
class ModeManager;
class QQmlEngine;
class Recorder;
class RecordingViewController;
class RecordingWindow;
class WhisperState;

namespace sayloft::app {

class ApplicationState;

// Keeps the recording window's view models in step with the live objects and builds the
// window on first use. The window reads the mode manager directly; what the user asks of
// it is told by signal.
class RecordingWindowBinding : public QObject {
    Q_OBJECT
public:
    struct Sources {
        ApplicationState* applicationState = nullptr;
        ModeManager* modes = nullptr;
        KeyboardManager* keyboard = nullptr;
        Recorder* recorder = nullptr;
        AxManager* ax = nullptr;
    };
    explicit RecordingWindowBinding(Sources sources, QObject* parent = nullptr);
    ~RecordingWindowBinding() override;

    // The controller exists only after launch; bind it then.
    void bindDictation(WhisperState* whisperState);

    RecordingWindow* window(bool showChangeMode, const std::optional<QPoint>& origin);
    RecordingWindow* existingWindow() const { return window_; }
    // Destroys the window and its QML engine once it is hidden (now, if it is), and hands the
    // memory and the library pages they held back to the system, so that an idle program
    // holds none of it; window() builds them again.
    void releaseWindowWhenHidden();
    RecordingViewController* controller() const { return controller_; }

signals:
    // The window's buttons and keys.
    void toggleRecordingRequested();
    void cancelRecordingRequested();

private:
    void releaseWindow();

    Sources sources_;
    // The front application's icon, served to the window from memory.
    LiveImage frontIcon_;
    std::unique_ptr<QQmlEngine> engine_;
    RecordingViewController* controller_ = nullptr;
    RecordingWindow* window_ = nullptr;
};

} // namespace sayloft::app
