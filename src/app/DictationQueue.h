#pragma once

#include "models/Model.h"

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class ModeManager;
class ModelManager;
class ShortcutsPort;
class VoiceModelKeeper;
class WhisperState;

namespace sayloft::app {

class AppWindows;

// The dictations that wait their turn. Files are transcribed one at a time in the order
// they were handed over; one that comes while another dictation runs waits for its end.
// A dictation whose voice model is missing opens the download window and waits for the
// download while that window stays open: a recording is dropped without a word when the
// window is closed, the download ends without the file, or another dictation is asked
// for; files all wait, in order, and when the window is closed or the download fails,
// one alert names those that were not transcribed. Nothing starts by itself otherwise.
// Main thread.
class DictationQueue : public QObject {
    Q_OBJECT
public:
    struct Parts {
        WhisperState* state = nullptr;
        VoiceModelKeeper* voiceModels = nullptr; // the recogniser's, ready before a dictation
        ModeManager* modes = nullptr;
        ModelManager* models = nullptr;
        AppWindows* windows = nullptr;
        ShortcutsPort* shortcuts = nullptr;
    };
    explicit DictationQueue(Parts parts, QObject* parent = nullptr);

    // The active mode's voice model for a recording: done(true) when it is on disk (it is
    // loaded meanwhile, for the recognition: the microphone does not wait for it;
    // dropRecordingRequested tells when it cannot be loaded); done(false) when it is missing
    // (the download window opens and the recording waits).
    void prepareRecording(std::function<void(bool ready)> done);
    // Transcribes the file now, or after the files before it and the running dictation.
    void transcribeFile(const QString& path);
    // A dictation ended (inserted, failed or discarded): the next file starts.
    void dictationEnded();

    // One model's download state changed (present false: the download ended without the
    // file; value 1.0: the file is in place).
    void downloadChanged(const QString& modelID, bool present, double value);
    // The user closed the download window.
    void downloadWindowClosed();

    bool recordingWaits() const { return recordingWaits_; }
    // The files not yet started, in order.
    QStringList files() const { return QStringList(files_.begin(), files_.end()); }

signals:
    // The recording that waited for the download starts (the user asked for it).
    void startRecordingRequested();
    // The voice model a recording started without could not be loaded: that recording is
    // dropped (asked only while it runs; otherwise its recognition tells).
    void dropRecordingRequested();
    void closeRecordingWindowRequested();
    void alertRequested(const QString& title, const QString& message);

private:
    // Loads the active voice model; when it is missing, onMissing runs, the download
    // window opens and done(false) follows. Without waitForLoad done(true) comes at once
    // and a failed load is told afterwards (dropRecordingRequested, then the alert).
    void loadVoiceModel(std::function<void()> onMissing, bool waitForLoad, std::function<void(bool ready)> done);
    void startNextFile();
    void runFile(const QString& path);
    // The wait ends without the model.
    void dropWait();
    // One alert naming the files, which are then forgotten.
    void dropFiles(const QString& reason);
    bool dictating() const;
    // Asks to drop the recording under way; false when none runs.
    bool dropRecording();

    Parts parts_;
    std::deque<QString> files_;
    bool fileRunning_ = false;
    // The model whose download the waiting dictations need.
    std::optional<Model> download_;
    bool recordingWaits_ = false;
    bool filesWait_ = false;
};

} // namespace sayloft::app
