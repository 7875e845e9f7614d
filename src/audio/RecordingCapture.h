#pragma once

#include "audio/AudioManager.h"
#include "audio/PCMBuffer.h"
#include "audio/RecordStreamCapture.h"
#include "audio/SampleConverter.h"
#include "audio/SampleStore.h"
#include "audio/SystemAudioRecorder.h"
#include "platform/audio/AudioCapture.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The capture side of a recording: the microphone through the Qt capture path (default)
// or the PulseAudio record stream ("useAudioEngine"), and the monitor of the system
// output. Every microphone buffer becomes 16 kHz mono float and is appended to the
// microphone store, once; system audio goes to its own store. Buffers go on to the
// listeners, and each one is reduced to a 100-value level display.
class RecordingCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;

    // Samples and the converted buffer, on the capture thread; must not block.
    using BufferCallback = std::function<void(const std::vector<float>& samples, const PCMBufferPtr& buffer)>;

    RecordingCapture(AudioManager& audioManager, AudioCaptureProvider& provider, QObject* parent = nullptr);
    ~RecordingCapture() override;

    // --- control (main thread)
    // Starts the microphone by the path the settings choose; throws RecorderError.
    void startMicrophone();
    // Starts the system-audio recorder; its failure is logged and leaves the microphone.
    // Started after the microphone, its store begins with silence up to that moment.
    void startSystemAudio();
    // Stops every stream; the stores stay.
    void stop();
    // Empties the stores; level updates still queued are dropped.
    void reset();
    bool isRecordingSystemAudio() const { return bool(systemAudioRecorder_); }

    // --- samples (any thread)
    SharedSamples microphoneSamples() const { return microphone_.read(); }
    SharedSamples systemSamples() const { return system_.read(); }
    bool mixesSystemAudio() const { return mixSystemAudio_.load(); }
    // The microphone samples cut at the buffer boundaries of the capture, as buffers.
    std::vector<PCMBufferPtr> microphoneBufferData() const;
    void setMicrophoneBufferCallback(BufferCallback callback);
    void setSystemBufferCallback(BufferCallback callback);
    void setMixedBufferCallback(BufferCallback callback);
    // Hands the listener every microphone buffer captured so far, then installs it as the
    // microphone callback, with no buffer lost or delivered twice in between.
    void attachMicrophoneListener(BufferCallback listener);
    // Runs on the capture thread after each microphone buffer is stored.
    void setAfterMicrophoneBuffer(std::function<void()> hook) { afterMicrophoneBuffer_ = std::move(hook); }

    // --- intake (capture threads)
    void processMicrophoneSampleBuffer(const float* samples, int frames, const CaptureFormat& format);
    void handleSystemAudioBuffer(const PCMBufferPtr& buffer);
    static PCMBufferPtr makePCMBuffer(const float* interleaved, int frames, const CaptureFormat& format);
    PCMBufferPtr resampleBuffer(const PCMBufferPtr& buffer);
    std::vector<float> meterAndExtractSamples(const PCMBuffer& buffer);
    static std::vector<float> channelZeroSamples(const PCMBuffer& buffer);

signals:
    // The level display of the latest buffer (main thread).
    void levelsChanged(const QList<int>& levels);
    // The microphone capture ended by itself (main thread).
    void microphoneFailed(const QString& reason);

private:
    void startCaptureSession();
    void stopMicrophone();
    // Appends a 16 kHz buffer to the microphone store and hands it to the listener; the
    // intake lock is held.
    void storeMicrophoneBuffer(const PCMBufferPtr& converted);
    static PCMBufferPtr bufferOf(const float* samples, size_t count);

    AudioManager& audioManager_;
    AudioCaptureProvider& provider_;
    std::unique_ptr<RecordStreamCapture> recordStream_;
    std::unique_ptr<SystemAudioRecorder> systemAudioRecorder_;
    std::unique_ptr<AudioCaptureStream> captureSession_;

    mutable std::mutex callbackMutex_;
    BufferCallback microphoneBufferCallback_;
    BufferCallback systemBufferCallback_;
    BufferCallback mixedBufferCallback_;
    std::function<void()> afterMicrophoneBuffer_;

    SampleStore microphone_;
    SampleStore system_;
    mutable std::mutex boundariesMutex_;
    std::vector<uint32_t> bufferLengths_; // frames of each stored microphone buffer
    std::atomic<bool> mixSystemAudio_{false};

    std::mutex intakeMutex_;
    std::unique_ptr<SampleConverter> audioConverter_;
    std::atomic<quint64> levelGeneration_{0};
    quint64 sessionGeneration_ = 0;
};
