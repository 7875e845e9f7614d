/*
 * Puts the dictation's recorder port on top of the Recorder. Many calls pass straight through; the
 * others change how an outcome is told: a thrown error becomes an optional text, sample data is
 * wrapped as RecordingSamples, and listeners get the samples without the PCM buffer. The one thing
 * kept here is the connection for capture failures, so that a new handler can replace the old one.
 */
#include "app/RecorderAdapter.h"

#include "audio/Recorder.h"
#include "audio/RecorderError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sayloft::app {

void RecorderAdapter::startRecording(std::function<void(std::optional<QString>)> done)
{
    try {
        recorder_.startRecording();
    } catch (const RecorderError& error) {
        // A RecorderError is told through the callback; an exception of another type passes on to
        // the caller.
        done(error.errorDescription());
        return;
    }
    // nullopt means the recording started. The call stands outside the try block, so an error
    // thrown by the callback is not taken for a failed start.
    done(std::nullopt);
}

void RecorderAdapter::applyMode(bool systemAudio, bool duckOutput)
{
    recorder_.applyMode(systemAudio, duckOutput);
}

void RecorderAdapter::stopRecording(std::function<void()> done)
{
    recorder_.stopRecording(std::move(done));
}

void RecorderAdapter::cancelRecording(std::function<void()> done, std::function<void(std::optional<QString>)> removed)
{
    // Two separate reports: done runs as soon as this call returns, while removed is left to the
    // recorder.
    recorder_.cancelRecording(std::move(removed));
    done();
}

RecordingSamples RecorderAdapter::microphoneFloatData() const
{
    return RecordingSamples::share(recorder_.microphoneFloatData());
}
RecordingSamples RecorderAdapter::systemFloatData() const
{
    return RecordingSamples::share(recorder_.systemFloatData());
}
std::optional<QString> RecorderAdapter::outputWavPath() const
{
    return recorder_.outputWavPath();
}

std::optional<QString> RecorderAdapter::writeWavFile(const QString& path, std::span<const float> samples,
                                                     QString* error)
{
    return recorder_.writeWavFile(path, samples, error);
}

void RecorderAdapter::discardRecording(const RecordingFolderPath& folder,
                                       std::function<void(std::optional<QString>)> removed)
{
    recorder_.discardRecording(folder, std::move(removed));
}

void RecorderAdapter::streamMicrophone(std::function<void(const std::vector<float>&)> listener)
{
    // The listener must not be empty, since the wrapper calls it untested; streaming is ended with
    // stopStreaming().
    recorder_.attachMicrophoneListener(
        [listener](const std::vector<float>& samples, const PCMBufferPtr&) { listener(samples); });
}

void RecorderAdapter::streamSystemAudio(std::function<void(const std::vector<float>&)> listener)
{
    // The system sound has one callback slot, which stopStreaming() later fills with an empty one.
    recorder_.setSystemBufferCallback(
        [listener](const std::vector<float>& samples, const PCMBufferPtr&) { listener(samples); });
}

void RecorderAdapter::setCaptureFailedHandler(std::function<void(const QString&)> handler)
{
    // Goes first so that two handlers are not connected at once; with no connection yet it does
    // nothing. An empty handler thus just removes the old one.
    QObject::disconnect(captureFailed_);
    if (handler)
        captureFailed_ = QObject::connect(&recorder_, &Recorder::captureFailed, &recorder_, std::move(handler),
                                          Qt::QueuedConnection);
}

void RecorderAdapter::stopStreaming()
{
    // Both slots are cleared, whichever of the two streams was started.
    recorder_.setMicrophoneBufferCallback({});
    recorder_.setSystemBufferCallback({});
}

} // namespace sayloft::app
