#pragma once

#include "platform/audio/AudioCapture.h"

#include <QAudioDevice>
#include <QThread>

class QAudioSource;
class QIODevice;

// A Qt Multimedia audio source running on a thread of its own ("audioDataQueue"), so
// that buffers are converted and stored off the main thread.
class QtCaptureSession final : public AudioCaptureStream {
public:
    // deviceID empty: the default input.
    static CaptureOpenResult open(const QString& deviceID, CaptureCallbacks callbacks);
    static bool hasDevice(const QString& deviceID);
    ~QtCaptureSession() override;

    void stop() override;
    CaptureFormat format() const override { return format_; }
    QString deviceName() const override { return device_; }

private:
    QtCaptureSession() = default;
    bool startOnThread(const QAudioDevice& device, QString* error);
    void readAvailable();

    QThread thread_;
    QObject* worker_ = nullptr; // lives on thread_
    QAudioSource* source_ = nullptr;
    QIODevice* io_ = nullptr;
    CaptureCallbacks callbacks_;
    CaptureFormat format_;
    QString device_;
    bool failed_ = false;
    QByteArray pending_;
};
