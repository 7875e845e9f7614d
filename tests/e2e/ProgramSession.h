#pragma once

// Runs the real program as a child process in a private home: its own HOME, XDG folders
// (the single-instance lock and socket live in XDG_RUNTIME_DIR) and TMPDIR, stored settings that keep every
// service host on a closed loopback port, and the generated Whisper model standing in
// for the default mode's voice model.

#include "support/TestSupport.h"

#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

using testsupport::kRecognitionBound;
// The longest a start of the program may take to come up or to hand its arguments over on
// a loaded machine.
inline constexpr std::chrono::milliseconds kStartBound = 60s;

struct WavInfo {
    QByteArray riff, wave, fmt, data;
    int format = 0, channels = 0, sampleRate = 0, bitsPerSample = 0;
    qint64 dataBytes = 0, fileBytes = 0;
    std::vector<qint16> samples;
    double seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
    double rms() const;
};

// The canonical 44-byte header and the samples; nullopt when the file cannot be read.
std::optional<WavInfo> readWav(const QString& path);

// A visible top-level window of a process, as xdotool reports it.
struct ProgramWindow {
    QString id;
    QString name;
    QRect geometry; // on the screen
};

class ProgramSession {
public:
    // extraSettings go into [General] on top of the base settings.
    explicit ProgramSession(const QVariantMap& extraSettings = {});
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    bool isValid() const { return valid_; }
    QString root() const { return dir_.path(); }
    // The program's folder in the home (modes, models, recordings).
    QString appFolderPath() const;
    // Writes a file below the program's folder, making its folders; false when it failed.
    bool writeAppFile(const QString& relativePath, const QByteArray& contents) const;
    // Stores modes/<key>.json: a mode with the program's defaults, fields on top.
    bool writeMode(const QString& key, const QString& name, const QJsonObject& fields = {}) const;
    QString recordingsPath() const;
    // Names of the recording folders, sorted.
    QStringList recordingFolders() const;
    // meta.json of a recording folder; nullopt while it is absent or unreadable.
    std::optional<QJsonObject> metadata(const QString& folder) const;
    // Folders whose meta.json is complete.
    QStringList finishedRecordings() const;

    QProcessEnvironment environment() const;
    // Starts the program; the session quits it at the end. workingDir defaults to root().
    QProcess* start(const QStringList& arguments, const QString& workingDir = {});
    // Quits a program started here as the tray's Quit does (the program takes SIGTERM for
    // it) and waits for it: a program that does not end with exit code 0 is a test failure,
    // and is killed when it does not end at all.
    static void stop(QProcess* program);
    // True once the running instance has finished starting: a later start's arguments are
    // taken only from its event loop, which runs after the shortcuts were grabbed.
    bool programHasStarted(std::chrono::milliseconds timeout = kStartBound);
    // Starts a second instance and waits for it to exit; its exit code, or nullopt when it
    // is still running after the time-out (it is killed then).
    std::optional<int> runToExit(const QStringList& arguments, std::chrono::milliseconds timeout,
                                 const QString& workingDir = {});
    // Starts a recording in the running instance pid through the record link: its recording
    // window once it shows and the recording has its folder; nullopt when they do not come.
    std::optional<ProgramWindow> recordThroughTheLink(qint64 pid);
    // The sockets the instance listens on for later starts.
    QStringList instanceSockets() const;
    // The name of the instance's socket in the abstract namespace.
    QString instanceName() const;
    // True once the first instance listens for later starts.
    bool waitForInstanceSocket(std::chrono::milliseconds timeout = kStartBound);
    QVariant storedSetting(const QString& key) const;
    // What one program started here printed (standard output and error).
    QString outputOf(const QProcess* program) const;
    // The output of every program started so far, for failure messages.
    QString logs() const;

private:
    QTemporaryDir dir_;
    bool valid_ = false;
    std::vector<std::unique_ptr<QProcess>> children_;
    int logCounter_ = 0;
};

// What a short command printed on its standard output, trimmed.
QString commandOutput(const QString& program, const QStringList& arguments);

// The visible top-level windows of a process.
std::vector<ProgramWindow> visibleWindows(qint64 pid);
// The visible windows of a process on the screen, not its icon docked in the tray host.
std::vector<ProgramWindow> shownWindows(qint64 pid);

// Plays a WAV into the sink that feeds the virtual microphone; true when it played out.
bool playIntoMicrophone(const QString& wavPath, std::chrono::milliseconds timeout = 30s);

// Keys pressed on the session's display as a user does ("alt+space", "ctrl+alt+m").
bool pressKeys(const QString& keys);
// The toggle shortcut the test session leaves to the program.
inline bool pressShortcut()
{
    return pressKeys(QStringLiteral("alt+space"));
}

} // namespace e2e
