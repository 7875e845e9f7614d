#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

// In-process notifications posted and observed by name. Delivery is synchronous on
// the posting thread: observers of notifications posted off the main thread
// (activeTranscribeProgressUpdate, modelDownloadComplete) hop to it themselves.
namespace NotificationName {
inline constexpr char settingsPresented[] = "settingsPresented";
inline constexpr char settingsUpdated[] = "settingsUpdated";
inline constexpr char recordingStarted[] = "recordingStarted";
inline constexpr char recordingComplete[] = "recordingComplete";
inline constexpr char recordingDeleted[] = "recordingDeleted";
inline constexpr char recordingSaved[] = "recordingSaved"; // object: folder path (QString) or none
inline constexpr char recordingSelected[] = "recordingSelected";
inline constexpr char cancelRecording[] = "cancelRecording";
inline constexpr char continueRecording[] = "continueRecording";
inline constexpr char realtimeTextUpdate[] = "realtimeTextUpdate";
inline constexpr char toggleRecordingWindowMinimize[] = "toggleRecordingWindowMinimize";
inline constexpr char modeChangeShow[] = "modeChangeShow"; // object: bool
inline constexpr char modeStateUpdated[] = "modeStateUpdated";
inline constexpr char modeActiveUpdate[] = "modeActiveUpdate"; // object: bool (true)
inline constexpr char whisperStateChange[] = "whisperStateChange";
inline constexpr char modelDownloadComplete[] = "modelDownloadComplete";
inline constexpr char menubarConfigurationChange[] = "menubarConfigurationChange";
inline constexpr char startTranscribeFromFile[] = "startTranscribeFromFile"; // object: file path or none
inline constexpr char activeTranscribeProgressUpdate[] = "activeTranscribeProgressUpdate"; // object: int percent
inline constexpr char historyWindowClosed[] = "historyWindowClosed";
inline constexpr char navigateUp[] = "navigateUp";
inline constexpr char navigateDown[] = "navigateDown";
inline constexpr char actionSubmit[] = "actionSubmit";
inline constexpr char toggleErrorTracking[] = "toggleErrorTracking";
} // namespace NotificationName

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    // Posts synchronously: every observer runs on this thread before post returns.
    Q_INVOKABLE void post(const QString& name, const QVariant& object = QVariant());

    // Registers handler for name for the rest of the process (or until context dies).
    void observe(const QString& name, std::function<void(const QVariant&)> handler);
    void observe(const QString& name, QObject* context, std::function<void(const QVariant&)> handler);

signals:
    // Every post, for QML subscriptions; emitted directly on the posting thread.
    void posted(const QString& name, const QVariant& object);

private:
    NotificationCenter() = default;
};

void postNotification(const QString& name, const QVariant& object = QVariant());
void observeNotification(const QString& name, std::function<void(const QVariant&)> handler);
