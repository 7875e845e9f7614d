#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class ModeManager;

namespace sayloft::app {

// What the arguments of a start, or of a later start handed over, ask for: sayloft://
// links and files, handled in their order and told by signal. Main thread.
class DeeplinkRouter : public QObject {
    Q_OBJECT
public:
    // A link starts a recording only while the recording window is turned on; it stops the
    // recording under way (isRecording answers) in any case.
    DeeplinkRouter(ModeManager& modes, std::function<bool()> isRecording, QObject* parent = nullptr);

    // A mode link with an unlisted key ends the handling of the rest.
    void open(const QStringList& arguments);

signals:
    void toggleRecordingRequested();
    void modeSelected(const QString& key);
    void settingsRequested();
    // The path names a file.
    void transcribeFileRequested(const QString& path);
    void alertRequested(const QString& title, const QString& message);

private:
    ModeManager& modes_;
    std::function<bool()> isRecording_;
};

} // namespace sayloft::app
