/*
 * Gives the dictation an abstract port to drive a recording, so that it does not depend on the
 * Recorder itself. Starting, stopping and cancelling report through callbacks, and the samples are
 * fetched afterwards or streamed to listeners while they come in.
 */
#pragma once

// The recorder port over the Recorder: capture and output.wav.

#include "dictation/DictationPorts.h"
#include <QObject>

class Recorder;

namespace sayloft::app {

class RecorderAdapter final : public RecorderPort {
public:
    // The recorder is borrowed and must outlive the adapter.
    explicit RecorderAdapter(Recorder& recorder)
        : recorder_(recorder)
    {
    }
    // done gets nullopt when the recording started, else the error's text, and runs before this
    // call returns.
    void startRecording(std::function<void(std::optional<QString>)> done) override;
    void applyMode(bool systemAudio, bool duckOutput) override;
    void stopRecording(std::function<void()> done) override;
    // done does not wait for removed.
    void cancelRecording(std::function<void()> done, std::function<void(std::optional<QString>)> removed) override;
    RecordingSamples microphoneFloatData() const override;
    RecordingSamples systemFloatData() const override;
    std::optional<QString> outputWavPath() const override;
    std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples, QString* error) override;
    void discardRecording(const RecordingFolderPath& folder,
                          std::function<void(std::optional<QString>)> removed) override;
    void streamMicrophone(std::function<void(const std::vector<float>&)> listener) override;
    void streamSystemAudio(std::function<void(const std::vector<float>&)> listener) override;
    void stopStreaming() override;
    // Replaces the handler set before; an empty one leaves none.
    void setCaptureFailedHandler(std::function<void(const QString&)> handler) override;

private:
    Recorder& recorder_;
    // Kept so that the handler can be disconnected; a default one stands for no handler.
    QMetaObject::Connection captureFailed_;
};

} // namespace sayloft::app
