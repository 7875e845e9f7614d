#pragma once

#include "platform/audio/AudioCapture.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <vector>

// A PulseAudio record stream. Delivers float buffers on the main loop's thread; with
// sumToMono the source's channels are summed into one and clamped to [-1, 1].
class PulseRecordStream final : public AudioCaptureStream {
public:
    // sourceName empty: the default source. rate/channels 0: the source's own.
    static CaptureOpenResult open(const QString& sourceName, int rate, int channels, bool sumToMono,
                                  CaptureCallbacks callbacks);
    ~PulseRecordStream() override;

    void stop() override;
    CaptureFormat format() const override { return delivered_; }
    QString deviceName() const override { return device_; }

private:
    PulseRecordStream() = default;
    static void readCallback(pa_stream* s, size_t bytes, void* self);
    static void stateCallback(pa_stream* s, void* self);
    void fail(const QString& reason);

    pa_stream* stream_ = nullptr;
    CaptureCallbacks callbacks_;
    CaptureFormat delivered_;
    int sourceChannels_ = 0;
    bool sumToMono_ = false;
    bool ready_ = false;
    QString device_;
    std::atomic<bool> failed_{false};
    std::vector<float> mono_;
};
