#pragma once

#include <QObject>
#include <QString>

// The application-wide notifications, one typed signal each on one hub. Connect with a
// context object: a signal emitted on another thread then reaches it queued, on its own
// thread (activeTranscribeProgressUpdate and modelDownloadComplete come from workers).
class Notifications : public QObject {
    Q_OBJECT
public:
    static Notifications& hub();

signals:
    void settingsPresented();
    void settingsUpdated();
    void recordingStarted();
    void recordingComplete();
    void recordingDeleted();
    // The folder of the recording whose meta.json was written; empty when none.
    void recordingSaved(const QString& folderPath);
    void recordingSelected();
    void cancelRecording();
    void continueRecording();
    void realtimeTextUpdate();
    void toggleRecordingWindowMinimize();
    void modeChangeShow(bool show);
    void modeStateUpdated();
    void modeActiveUpdate(bool active);
    void modelDownloadComplete();
    void menubarConfigurationChange();
    // The file to transcribe; empty asks the user for one.
    void startTranscribeFromFile(const QString& filePath);
    void activeTranscribeProgressUpdate(int percent);
    void historyWindowClosed();
    void navigateUp();
    void navigateDown();
    void actionSubmit();
    void toggleErrorTracking();

private:
    Notifications() = default;
};
