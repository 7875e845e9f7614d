#pragma once

#include "audio/LevelMeter.h"
#include "audio/AudioManager.h"
#include "audio/PCMBuffer.h"
#include "audio/RecorderError.h"
#include "audio/RecordingCapture.h"
#include "audio/RecordingFolder.h"
#include "audio/SampleStore.h"
#include "platform/audio/AudioCapture.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Takes the audio of one dictation and publishes its level display. Put together from
// the capture (RecordingCapture: microphone, system audio, the sample stores), the
// recording's folder and output.wav (RecordingFolder).
class Recorder : public LevelMeter {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString captureError READ captureError NOTIFY captureErrorChanged)
public:
    static constexpr int sampleRate = RecordingCapture::sampleRate;
    // output.wav grows this often while recording: a crash loses at most about this much
    // of the recording and what the capture had not handed over yet.
    static constexpr int64_t wavWriteIntervalMs = 500;
    static constexpr int64_t longRecordingMs = 30000;

    using BufferCallback = RecordingCapture::BufferCallback;

    // The Linux capture backends.
    explicit Recorder(AudioManager& audioManager, QObject* parent = nullptr);
    Recorder(AudioManager& audioManager, AudioCaptureProvider& capture, QObject* parent = nullptr);
    ~Recorder() override;

    // --- control (main thread)
    // Starts the microphone and creates the recording's folder; throws RecorderError.
    // While a recording runs it does nothing (a mode switch never restarts or empties it).
    void startRecording();
    // What the recording's mode asks, once it is known: the system audio from now on
    // (mixed in at its place in the recording) and the output ducked; both hold until the
    // recording ends. Once per recording: later calls change nothing.
    void applyMode(bool systemAudio, bool duckOutput);
    // Ends the recording 0.25 s from now, then calls completion on the main thread.
    void stopRecording(std::function<void()> completion = {});
    // Ends the recording at once and removes its folder off the main thread (a write of it
    // under way ends first): a cancelled recording leaves nothing on disk. removed runs on
    // the main thread, with the cause when something stayed. The samples stay until the
    // next start.
    void cancelRecording(std::function<void(std::optional<QString> error)> removed = {});
    void reset();
    void stopCapture();

    bool requestMicrophonePermission();

    // --- files
    static std::optional<QString> createRecordingFolder() { return RecordingFolder::createRecordingFolder(); }
    static void createDirectoryIfNeeded(const QString& path) { RecordingFolder::createDirectoryIfNeeded(path); }
    std::optional<QString> outputWavPath() const { return folder_.outputWavPath(); }
    // output.wav written whole from the samples (the final write); the path, none on
    // failure (error tells why).
    std::optional<QString> writeWavFile(std::span<const float> samples, QString* error = nullptr)
    {
        return folder_.writeWavFile(samples, error);
    }
    // The same for the output.wav at path, of this recording or an earlier one.
    std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples, QString* error = nullptr)
    {
        return folder_.writeWavFile(path, samples, error);
    }
    // Removes a recording's folder (see RecordingFolder::discard) off the main thread;
    // removed runs on the main thread with the cause when something stayed.
    void discardRecording(const RecordingFolderPath& folder,
                          std::function<void(std::optional<QString> error)> removed = {});
    // On the capture thread after each microphone buffer: with the first buffer of a
    // recording, and then once wavWriteIntervalMs passed since the last write, queues the
    // append of the new samples to output.wav (written on the folder's writer thread).
    void writeWavFileIfDue();
    // Waits until the queued appends to output.wav are on disk.
    void waitForWavWrites() { folder_.waitForWrites(); }
    static std::vector<float> trimTrailingSilence(const std::vector<float>& samples, float threshold = 0.01f);

    // --- samples (any thread)
    void setMicrophoneBufferCallback(BufferCallback callback)
    {
        capture_.setMicrophoneBufferCallback(std::move(callback));
    }
    void setSystemBufferCallback(BufferCallback callback) { capture_.setSystemBufferCallback(std::move(callback)); }
    void setMixedBufferCallback(BufferCallback callback) { capture_.setMixedBufferCallback(std::move(callback)); }
    void attachMicrophoneListener(BufferCallback listener) { capture_.attachMicrophoneListener(std::move(listener)); }
    std::vector<PCMBufferPtr> microphoneBufferData() const { return capture_.microphoneBufferData(); }
    // The samples so far, shared with the store: no copy is made.
    SharedSamples microphoneFloatData() const { return capture_.microphoneSamples(); }
    SharedSamples systemFloatData() const { return capture_.systemSamples(); }
    std::optional<QString> activeRecordingFolderPath() const { return folder_.path(); }
    int64_t lastWriteWavFileTimestamp() const { return lastWriteWavFileTimestamp_.load(); }
    void setLastWriteWavFileTimestamp(int64_t ms) { lastWriteWavFileTimestamp_.store(ms); }
    // The clock of the periodic write (milliseconds since 1970); for tests.
    void setClock(std::function<int64_t()> clock);

    bool isRecording() const { return recording_; }
    QString captureError() const { return captureError_; }
    bool isRecordingSystemAudio() const { return capture_.isRecordingSystemAudio(); }

    RecordingCapture& capture() { return capture_; }

signals:
    void isRecordingChanged();
    void captureErrorChanged();
    // The microphone capture ended during a recording; the samples so far are kept.
    void captureFailed(const QString& message);

private:
    void startMicrophone();
    void handleCaptureFailure(const QString& reason);
    void finishStop();
    void setRecording(bool recording);
    void undoDucking();
    int64_t now() const;

    AudioManager& audioManager_;
    RecordingCapture capture_;
    RecordingFolder folder_;
    // Removes recordings' folders off the main thread; waited for before the folder goes.
    QThreadPool removals_;

    std::atomic<int64_t> lastWriteWavFileTimestamp_{0};
    std::function<int64_t()> clock_;

    bool recording_ = false;
    bool stopping_ = false;
    bool modeApplied_ = false;
    bool duckedOutput_ = false;
    QString captureError_;
};
