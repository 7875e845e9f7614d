/*
 * Opens a monitor of the system output through the provider, copies each interleaved block it
 * delivers into a per-channel float buffer and hands that to the caller's handler. The recorder on
 * top adds the running flag and its signal, and logs a failed start instead of returning it.
 */
#include "audio/SystemAudioRecorder.h"

#include "core/Logging.h"

bool MonitorStream::beginCapture(const MonitorStreamConfiguration& configuration, PCMBufferHandler handler,
                                 QString* error)
{
    // The old stream goes before the new one is opened, so a failed start leaves no stream at all.
    endCapture();
    configuration_ = configuration;
    handler_ = std::move(handler);
    if (!configuration.capturesAudio)
        return false;
    CaptureCallbacks callbacks;
    // The callback keeps its own copy of the handler and so touches no member of this object on
    // the stream's thread.
    callbacks.onData = [handler = handler_](const float* samples, int frames, const CaptureFormat& format) {
        auto buffer
            = PCMBuffer::make({double(format.sampleRate), format.channels, PCMCommonFormat::float32}, uint32_t(frames));
        if (!buffer || !handler)
            return;
        for (int ch = 0; ch < format.channels; ++ch) {
            float* out = buffer->floatChannelData(ch);
            // Samples arrive interleaved: with 2 channels, frame 3 of channel 1 is at 3 × 2 + 1 =
            // 7.
            for (int f = 0; f < frames; ++f)
                out[f] = samples[size_t(f) * size_t(format.channels) + size_t(ch)];
        }
        buffer->setFrameLength(uint32_t(frames));
        handler(buffer);
    };
    callbacks.onFailure
        = [](const QString& reason) { qCCritical(lcAudio).noquote() << "System audio capture ended:" << reason; };
    CaptureOpenResult opened
        = provider_.openOutputMonitor(configuration.sampleRate, configuration.channelCount, std::move(callbacks));
    if (!opened.stream) {
        if (error)
            *error = opened.message;
        return false;
    }
    stream_ = std::move(opened.stream);
    return true;
}

void MonitorStream::endCapture()
{
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
}

void MonitorStream::reconfigure(const MonitorStreamConfiguration& configuration)
{
    if (!stream_)
        return;
    QString error;
    // The handler is passed by value, so beginCapture gets a copy and can overwrite the member.
    if (!beginCapture(configuration, handler_, &error))
        qCCritical(lcAudio).noquote() << "Failed to update the stream session:" << error;
}

SystemAudioRecorder::SystemAudioRecorder(AudioCaptureProvider& provider, QObject* parent)
    : QObject(parent)
    , provider_(provider)
    , monitorStream_(provider)
{
}

void SystemAudioRecorder::startSystemAudioCapture(PCMBufferHandler handler)
{
    if (isRunning_)
        return;
    QString error;
    if (!monitorStream_.beginCapture(captureConfiguration(), std::move(handler), &error)) {
        qCCritical(lcAudio).noquote() << (error.isEmpty()
                                              ? QStringLiteral("Could not find an output device to record")
                                              : QStringLiteral("Could not record the system audio: ") + error);
        return;
    }
    isRunning_ = true;
    emit isRunningChanged();
}

void SystemAudioRecorder::stopSystemAudioCapture()
{
    // Without a running capture nothing is emitted, so the signal marks only real changes.
    if (!isRunning_)
        return;
    monitorStream_.endCapture();
    isRunning_ = false;
    emit isRunningChanged();
}
