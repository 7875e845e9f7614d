#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace sayloft::app {

// Interface state shared by the application and the recording window.
class ApplicationState : public QObject {
    Q_OBJECT
    // 0 = none (the normal recording view), 1 = modeSwitch, 2 = cancelRecording.
    Q_PROPERTY(int displayState READ displayStateValue NOTIFY displayStateChanged)
    Q_PROPERTY(bool isMinimized READ isMinimized WRITE setIsMinimized NOTIFY isMinimizedChanged)
public:
    enum class DisplayState { modeSwitch, cancelRecording };
    Q_ENUM(DisplayState)

    explicit ApplicationState(QObject* parent = nullptr);

    bool isModeChangeShown() const { return isModeChangeShown_; }
    void setIsModeChangeShown(bool shown) { isModeChangeShown_ = shown; }

    const QString& activeClipboardContent() const { return activeClipboardContent_; }
    void setActiveClipboardContent(const QString& text) { activeClipboardContent_ = text; }

    const QString& activeSelectionContent() const { return activeSelectionContent_; }
    void setActiveSelectionContent(const QString& text) { activeSelectionContent_ = text; }

    int64_t recordingStartedAt() const { return recordingStartedAt_; }
    void setRecordingStartedAt(int64_t ms) { recordingStartedAt_ = ms; }

    std::optional<DisplayState> displayState() const { return displayState_; }
    void setDisplayState(std::optional<DisplayState> state);
    int displayStateValue() const { return displayState_ ? int(*displayState_) + 1 : 0; }

    bool isMinimized() const { return isMinimized_; }
    void setIsMinimized(bool minimized);

signals:
    void displayStateChanged();
    void isMinimizedChanged();

private:
    bool isModeChangeShown_ = false;
    QString activeClipboardContent_;
    QString activeSelectionContent_;
    int64_t recordingStartedAt_ = 0;
    std::optional<DisplayState> displayState_;
    bool isMinimized_ = false;
};

} // namespace sayloft::app
