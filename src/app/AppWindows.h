#pragma once

#include "models/Model.h"

#include <QString>
#include <functional>
#include <optional>

namespace sayloft::app {

// The windows the application opens; the views are plugged in by their subsystems.
class AppWindows {
public:
    virtual ~AppWindows() = default;
    virtual void presentRecordingView(bool showChangeMode) = 0;
    virtual void closeRecordingWindow() = 0;
    virtual bool isRecordingWindowVisible() const = 0;
    virtual void setRecordingViewMinimized(bool minimized) = 0;
    virtual void openHistoryWindow() = 0;
    virtual void openSettingsWindow() = 0;
    virtual void showDownloadWindow(const Model& model) = 0;
    // Runs when the user closes the download window (not when a newer one replaces it).
    virtual void setDownloadWindowClosedHandler(std::function<void()> closed) = 0;
    virtual void showOnboarding() = 0;
    // Opens one file chooser at a time; chosen gets the path when the user picks a file.
    virtual void chooseFileToTranscribe(std::function<void(const QString&)> chosen) = 0;
};

} // namespace sayloft::app
