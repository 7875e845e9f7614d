#pragma once

#include "ui/recording/RecordingWindowState.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace sayloft::app {

// Interface state shared by the application and the recording window, which binds to it
// as its window state.
class ApplicationState : public RecordingWindowState {
    Q_OBJECT
public:
    enum class DisplayState { modeSwitch, cancelRecording };
    Q_ENUM(DisplayState)

    explicit ApplicationState(QObject* parent = nullptr);

    bool isModeChangeShown() const { return isModeChangeShown_; }
    void setIsModeChangeShown(bool shown) { isModeChangeShown_ = shown; }

    int64_t recordingStartedAt() const { return recordingStartedAt_; }
    void setRecordingStartedAt(int64_t ms) { recordingStartedAt_ = ms; }

    // None is the normal recording view.
    std::optional<DisplayState> displayState() const;
    void setDisplayState(std::optional<DisplayState> state);
    // 0 = none, 1 = modeSwitch, 2 = cancelRecording.
    int displayStateValue() const { return int(windowDisplayState()); }

private:
    bool isModeChangeShown_ = false;
    int64_t recordingStartedAt_ = 0;
};

} // namespace sayloft::app
