/*
 * Keeps one input stream open through the provider and reopens it when the device's format
 * changes. Starting and stopping both advance a generation counter, which lets a failure queued
 * from an earlier stream be recognised and ignored. The requested source and both callbacks are
 * stored so that a reopen can repeat the original request.
 */
#include "audio/RecordStreamCapture.h"

#include "core/Logging.h"

#include <QMetaObject>
#include <QPointer>

RecordStreamCapture::RecordStreamCapture(AudioCaptureProvider& provider, AudioDeviceControl& control, QObject* parent)
    : QObject(parent)
    , provider_(provider)
    , control_(control)
{
    connect(&control_, &AudioDeviceControl::sourceFormatChanged, this, &RecordStreamCapture::streamFormatChanged);
}

RecordStreamCapture::~RecordStreamCapture()
{
    stop();
}

std::optional<QString> RecordStreamCapture::start(const QString& sourceName, SampleCallback callback,
                                                  std::function<void(const QString&)> onFailure)
{
    endStream();
    requestedSource_ = sourceName;
    callback_ = std::move(callback);
    onFailure_ = std::move(onFailure);
    // Taken after endStream has advanced the counter too, so this start shares its number with no
    // earlier stream.
    const quint64 generation = ++generation_;
    QPointer<RecordStreamCapture> self(this);
    CaptureCallbacks callbacks;
    callbacks.onData = callback_;
    // Holds a guarded pointer and queues the report, so the stream is not torn down from inside
    // its own failure callback.
    callbacks.onFailure = [self, generation](const QString& reason) {
        if (RecordStreamCapture* target = self.data())
            QMetaObject::invokeMethod(
                target,
                [self, generation, reason] {
                    // Lets the report through only if this same stream is still open; a stop or
                    // restart in between changes the generation.
                    if (self && self->generation_ == generation && self->stream_)
                        self->reportFailure(reason);
                },
                Qt::QueuedConnection);
    };
    CaptureOpenResult opened = provider_.openInputUnit(sourceName, std::move(callbacks));
    if (!opened.stream) {
        const QString error
            = opened.message.isEmpty() ? QStringLiteral("The input could not be opened") : opened.message;
        qCCritical(lcAudio).noquote() << "Could not start the audio input:" << error;
        return error;
    }
    stream_ = std::move(opened.stream);
    return std::nullopt;
}

void RecordStreamCapture::stop()
{
    endStream();
}

void RecordStreamCapture::endStream()
{
    // Advanced even with no stream open, which also invalidates reports still waiting in the event
    // queue.
    ++generation_;
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
}

void RecordStreamCapture::reportFailure(const QString& reason)
{
    qCCritical(lcAudio).noquote() << "Audio input failed:" << reason;
    // Closes the stream first, so the owner's callback already sees the capture as not running.
    endStream();
    if (onFailure_)
        onFailure_(reason);
}

void RecordStreamCapture::streamFormatChanged(const QString& sourceName)
{
    if (!stream_ || stream_->deviceName() != sourceName)
        return;
    // The stream keeps the format it was opened with; open it again on the new one.
    qCInfo(lcAudio).noquote() << "Input format of" << sourceName << "changed, restarting capture";
    const auto failure = onFailure_;
    // Uses the original request, not the changed device's name: an empty request asks for the
    // default input again. If reopening fails, the owner hears of it here, as no caller receives
    // start's result.
    if (auto error = start(requestedSource_, callback_, onFailure_)) {
        if (failure)
            failure(*error);
    }
}
