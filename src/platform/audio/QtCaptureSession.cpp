/*
 * Captures float audio through QAudioSource on a dedicated thread and hands whole frames to the
 * caller's callback there. open() finds the device, starts the thread and has the source created
 * on it, blocking until that has succeeded or failed. From then on readyRead drives
 * readAvailable(), and stop() tears the source down on the same thread before ending it. Because
 * stop() blocks on that thread, it must not be called from the callbacks.
 */
#include "platform/audio/QtCaptureSession.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QMetaObject>
#include <cstring>

namespace {

std::optional<QAudioDevice> findDevice(const QString& deviceID)
{
    if (deviceID.isEmpty()) {
        QAudioDevice d = QMediaDevices::defaultAudioInput();
        if (d.isNull())
            return std::nullopt;
        return d;
    }
    const QByteArray id = deviceID.toUtf8();
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id() == id)
            return d;
    return std::nullopt;
}

} // namespace

bool QtCaptureSession::hasDevice(const QString& deviceID)
{
    return findDevice(deviceID).has_value();
}

CaptureOpenResult QtCaptureSession::open(const QString& deviceID, CaptureCallbacks callbacks)
{
    CaptureOpenResult result;
    const auto device = findDevice(deviceID);
    if (!device) {
        result.error = CaptureOpenError::noDevice;
        result.message = QStringLiteral("No audio input with id \"%1\"").arg(deviceID);
        return result;
    }
    std::unique_ptr<QtCaptureSession> me(new QtCaptureSession());
    me->callbacks_ = std::move(callbacks);
    me->device_ = QString::fromUtf8(device->id());
    me->thread_.setObjectName(QStringLiteral("audioDataQueue"));
    me->thread_.start();
    // Created without a parent, since an object that has one cannot be moved to another thread.
    me->worker_ = new QObject();
    me->worker_->moveToThread(&me->thread_);
    bool ok = false;
    QString error;
    // Blocking, so the lambda may refer to locals, and format_ is filled in before the caller can
    // read it.
    QMetaObject::invokeMethod(
        me->worker_, [&] { ok = me->startOnThread(*device, &error); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        result.error = CaptureOpenError::notAvailable;
        result.message = error;
        return result; // the destructor stops the thread
    }
    result.stream = std::move(me);
    return result;
}

bool QtCaptureSession::startOnThread(const QAudioDevice& device, QString* error)
{
    QAudioFormat format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Float);
    if (format.sampleRate() <= 0)
        format.setSampleRate(48000);
    if (format.channelCount() <= 0)
        format.setChannelCount(1);
    format_ = {format.sampleRate(), format.channelCount()};
    source_ = new QAudioSource(device, format, worker_);
    // Has to come before start(). 100000 microseconds at 48000 Hz mono are 4800 frames of 4 bytes,
    // or 19200 bytes.
    source_->setBufferSize(format.bytesForDuration(100000));
    QObject::connect(source_, &QAudioSource::stateChanged, worker_, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError && !failed_) {
            failed_ = true;
            if (callbacks_.onFailure)
                callbacks_.onFailure(QStringLiteral("The audio input stopped (error %1)").arg(int(source_->error())));
        }
    });
    io_ = source_->start();
    if (!io_ || source_->error() != QAudio::NoError) {
        *error = QStringLiteral("Could not open the audio input (error %1)").arg(int(source_->error()));
        delete source_;
        source_ = nullptr;
        io_ = nullptr;
        return false;
    }
    QObject::connect(io_, &QIODevice::readyRead, worker_, [this] { readAvailable(); });
    return true;
}

void QtCaptureSession::readAvailable()
{
    if (!io_)
        return;
    // A read may end inside a frame. With two channels a frame is 8 bytes, so 20 bytes give 2
    // frames and the last 4 bytes wait in pending_ for the next read.
    pending_.append(io_->readAll());
    const int frameBytes = int(sizeof(float)) * format_.channels;
    const int frames = int(pending_.size() / frameBytes);
    if (frames <= 0)
        return;
    if (callbacks_.onData) {
        // Copy into aligned storage; the byte array's data may not be float-aligned.
        std::vector<float> samples(size_t(frames) * size_t(format_.channels));
        std::memcpy(samples.data(), pending_.constData(), samples.size() * sizeof(float));
        callbacks_.onData(samples.data(), frames, format_);
    }
    // Done even without an onData callback, so that pending_ keeps no more than a partial frame.
    pending_.remove(0, qsizetype(frames) * frameBytes);
}

QtCaptureSession::~QtCaptureSession()
{
    stop();
}

void QtCaptureSession::stop()
{
    // A repeated call, such as the destructor's after an explicit stop(), ends here.
    if (!thread_.isRunning())
        return;
    if (worker_) {
        QMetaObject::invokeMethod(
            worker_,
            [this] {
                if (source_) {
                    // Disconnected first, so that stopping the source triggers no failure report
                    // and no further read.
                    source_->disconnect();
                    if (io_)
                        io_->disconnect();
                    source_->stop();
                    delete source_;
                    source_ = nullptr;
                    io_ = nullptr;
                }
                delete worker_;
                worker_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
    }
    // The thread has to be finished before thread_ is destroyed, because a QThread must not be
    // destroyed while it runs.
    thread_.quit();
    thread_.wait();
}
