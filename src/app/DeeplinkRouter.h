#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ModeManager;

namespace sayloft::app {

// What the arguments of a start, or of a later start handed over, ask for: sayloft://
// links and files, handled in their order.
class DeeplinkRouter {
public:
    struct Actions {
        std::function<bool()> isRecording;
        // False: the recording window is turned off, and a link starts no recording.
        std::function<bool()> recordingWindowEnabled;
        std::function<void()> toggleRecording;
        std::function<void(const QString& key)> selectMode;
        std::function<void()> openSettings;
        std::function<void(const QString& path)> transcribeFile;
        std::function<void(const QString& title, const QString& message)> alert;
    };
    DeeplinkRouter(ModeManager& modes, Actions actions);

    // A mode link with an unlisted key ends the handling of the rest.
    void open(const QStringList& arguments);

private:
    ModeManager& modes_;
    Actions actions_;
};

} // namespace sayloft::app
