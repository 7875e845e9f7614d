#pragma once

#include "audio/AudioManager.h"
#include "audio/CoreAudio.h"
#include "audio/PCMBuffer.h"
#include "audio/RecorderError.h"
#include "audio/SampleConverter.h"
#include "audio/SystemAudio.h"
#include "platform/audio/AudioCapture.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The recorder's view of the active mode: whether it records system audio and whether
// the output is ducked while recording.
class RecordingModeSource {
public:
    virtual ~RecordingModeSource() = default;
    virtual bool activeModeUsesSystemAudio() const = 0;
    virtual bool activeModeAdjustsOutputVolume() const = 0;
};

// Takes the audio of one dictation: the microphone (a capture session, or the input unit
// when "useAudioEngine" is on) and, when the mode asks for it, the system output. Every
// microphone buffer becomes 16 kHz mono float; the samples are kept in stores that any
// thread may copy, and a 100-value level display is published for the recording window.
class Recorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<int> reducedSamples READ reducedSamples NOTIFY reducedSamplesChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString captureError READ captureError NOTIFY captureErrorChanged)
public:
    static constexpr int sampleRate = 16000;
    static constexpr int64_t wavWriteIntervalMs = 15000;
    static constexpr int64_t longRecordingMs = 30000;

    // Samples and the converted buffer, on the capture thread; must not block.
    using BufferCallback = std::function<void(const std::vector<float>& samples, const PCMBufferPtr& buffer)>;

    // The Linux capture backends.
    Recorder(RecordingModeSource& modes, AudioManager& audioManager, QObject* parent = nullptr);
    Recorder(RecordingModeSource& modes, AudioManager& audioManager, AudioCaptureProvider& capture,
             QObject* parent = nullptr);
    ~Recorder() override;

    // --- control (main thread)
    // Starts capture and creates the recording's folder; throws RecorderError. While a
    // recording runs it does nothing (a mode switch never restarts or empties it).
    void startRecording();
    // Ends the recording 0.25 s from now, then calls completion on the main thread.
    void stopRecording(std::function<void()> completion = {});
    // Ends the recording at once.
    void cancelRecording();
    void reset();
    void stopCapture();
    void stopCaptureNow() { stopCapture(); }

    bool requestMicrophonePermission();

    // --- files
    // A new folder <application folder>/recordings/<seconds since 1970>, taking the next
    // free second when that one is taken; none on failure.
    std::optional<QString> createRecordingFolder();
    static void createDirectoryIfNeeded(const QString& path);
    std::optional<QString> outputWavURL() const;
    std::optional<QString> writeWavFile(const std::vector<float>& samples);
    void writeWavFileIfDue();
    // Reads any audio file as 16 kHz mono into a new recording folder; completion runs on
    // the main thread with the samples (empty on failure).
    void loadAudioFile(const QString& path, std::function<void(std::vector<float>)> completion);
    static std::vector<float> trimTrailingSilence(const std::vector<float>& samples, float threshold = 0.01f);

    // --- samples (any thread)
    void setMicrophoneBufferCallback(BufferCallback callback);
    void setSystemBufferCallback(BufferCallback callback);
    void setMixedBufferCallback(BufferCallback callback);
    // Hands the listener every microphone buffer captured so far, then installs it as the
    // microphone callback, with no buffer lost or delivered twice in between.
    void attachMicrophoneListener(BufferCallback listener);
    std::vector<PCMBufferPtr> microphoneBufferData() const;
    std::vector<float> microphoneFloatData() const;
    std::vector<float> systemFloatData() const;
    std::optional<QString> activeRecordingFolderURL() const;
    int64_t lastWriteWavFileTimestamp() const { return lastWriteWavFileTimestamp_.load(); }
    void setLastWriteWavFileTimestamp(int64_t ms) { lastWriteWavFileTimestamp_.store(ms); }

    QList<int> reducedSamples() const { return reducedSamples_; }
    bool isRecording() const { return recording_; }
    QString captureError() const { return captureError_; }
    bool isRecordingSystemAudio() const { return bool(screenRecorder_); }

    // --- intake (capture threads)
    void processMicrophoneSampleBuffer(const float* samples, int frames, const CaptureFormat& format);
    void handleSystemAudioBuffer(const PCMBufferPtr& buffer);
    static PCMBufferPtr makePCMBuffer(const float* interleaved, int frames, const CaptureFormat& format);
    PCMBufferPtr resampleBuffer(const PCMBufferPtr& buffer);
    std::vector<float> meterAndExtractSamples(const PCMBuffer& buffer);
    static std::vector<float> channelZeroSamples(const PCMBuffer& buffer);

signals:
    void reducedSamplesChanged();
    void isRecordingChanged();
    void captureErrorChanged();
    // The microphone capture ended during a recording; the samples so far are kept.
    void captureFailed(const QString& message);

private:
    void startMicrophone();
    void startCaptureSession();
    void handleCaptureFailure(const QString& reason);
    void finishStop();
    void setRecording(bool recording);
    void undoDucking();

    RecordingModeSource& modes_;
    AudioManager& audioManager_;
    AudioCaptureProvider& capture_;
    std::unique_ptr<CoreAudioManager> coreAudioManager_;
    std::unique_ptr<ScreenRecorder> screenRecorder_;
    std::unique_ptr<AudioCaptureStream> captureSession_;

    mutable std::mutex callbackMutex_;
    BufferCallback microphoneBufferCallback_;
    BufferCallback systemBufferCallback_;
    BufferCallback mixedBufferCallback_;

    mutable std::mutex storeMutex_;
    std::vector<PCMBufferPtr> microphoneBufferData_;
    std::vector<float> microphoneFloatData_;
    std::vector<float> systemFloatData_;
    std::vector<float> microphoneFloatDataBuffer_;
    std::vector<float> systemFloatDataBuffer_;
    std::optional<QString> activeRecordingFolderURL_;
    bool mixSystemAudio_ = false;

    std::mutex intakeMutex_;
    std::unique_ptr<SampleConverter> audioConverter_;
    std::mutex writeMutex_;
    std::atomic<int64_t> lastWriteWavFileTimestamp_{0};
    std::atomic<quint64> levelGeneration_{0};

    QList<int> reducedSamples_;
    bool recording_ = false;
    bool stopping_ = false;
    bool duckedOutput_ = false;
    QString captureError_;
    quint64 sessionGeneration_ = 0;
};
