#include "audio/Recorder.h"

#include "audio/AudioBufferUtilities.h"
#include "core/Utilities.h"
#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Logging.h"
#include "diarization/WavSamples.h"
#include "settings/UserDefaults.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

bool setting(const char* key)
{
    return UserDefaults::shared().boolValue(QString::fromLatin1(key));
}

// Interleaved float samples of a decoded buffer, whatever its sample type.
std::vector<float> interleavedFloats(const QAudioBuffer& buffer)
{
    const QAudioFormat format = buffer.format();
    const qsizetype n = buffer.sampleCount();
    std::vector<float> out(size_t(std::max<qsizetype>(n, 0)));
    switch (format.sampleFormat()) {
    case QAudioFormat::Float: {
        const float* d = buffer.constData<float>();
        std::copy(d, d + n, out.begin());
        break;
    }
    case QAudioFormat::Int16: {
        const qint16* d = buffer.constData<qint16>();
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = float(d[i]) / 32768.0f;
        break;
    }
    case QAudioFormat::Int32: {
        const qint32* d = buffer.constData<qint32>();
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = float(double(d[i]) / 2147483648.0);
        break;
    }
    case QAudioFormat::UInt8: {
        const quint8* d = buffer.constData<quint8>();
        for (qsizetype i = 0; i < n; ++i)
            out[size_t(i)] = (float(d[i]) - 128.0f) / 128.0f;
        break;
    }
    default:
        out.clear();
    }
    return out;
}

} // namespace

Recorder::Recorder(RecordingModeSource& modes, AudioManager& audioManager, QObject* parent)
    : Recorder(modes, audioManager, systemAudioCaptureProvider(), parent)
{
}

Recorder::Recorder(RecordingModeSource& modes, AudioManager& audioManager, AudioCaptureProvider& capture, QObject* parent)
    : QObject(parent), modes_(modes), audioManager_(audioManager), capture_(capture),
      coreAudioManager_(std::make_unique<CoreAudioManager>(capture, audioManager.deviceControl()))
{
}

Recorder::~Recorder()
{
    coreAudioManager_->stop();
    stopCapture();
    if (screenRecorder_)
        screenRecorder_->stopSystemAudioCapture();
}

// --- control

void Recorder::setRecording(bool recording)
{
    if (recording_ == recording)
        return;
    recording_ = recording;
    emit isRecordingChanged();
}

void Recorder::reset()
{
    {
        std::lock_guard lock(storeMutex_);
        microphoneFloatData_.clear();
        microphoneBufferData_.clear();
        systemFloatData_.clear();
        systemFloatDataBuffer_.clear();
        microphoneFloatDataBuffer_.clear();
        activeRecordingFolderURL_.reset();
        mixSystemAudio_ = false;
    }
    ++levelGeneration_; // level updates still queued belong to the previous recording
    lastWriteWavFileTimestamp_.store(nowMilliseconds());
    if (!reducedSamples_.isEmpty()) {
        reducedSamples_.clear();
        emit reducedSamplesChanged();
    }
}

void Recorder::startRecording()
{
    if (recording_ || stopping_) {
        qCInfo(lcAudio).noquote() << "A recording is already running";
        return;
    }
    reset();
    if (!captureError_.isEmpty()) {
        captureError_.clear();
        emit captureErrorChanged();
    }
    if (setting(SettingsKey::enableSoundEffects))
        audioManager_.playRecordingStartSound();
    // The flags of the mode the recording started in hold until it ends.
    duckedOutput_ = modes_.activeModeAdjustsOutputVolume();
    if (duckedOutput_)
        audioManager_.muteOutput(50, 0.5);

    try {
        startMicrophone();
    } catch (const RecorderError&) {
        coreAudioManager_->stop();
        stopCapture();
        if (screenRecorder_) {
            screenRecorder_->stopSystemAudioCapture();
            screenRecorder_.reset();
        }
        undoDucking();
        throw;
    }

    if (modes_.activeModeUsesSystemAudio()) {
        screenRecorder_ = std::make_unique<ScreenRecorder>(capture_);
        {
            std::lock_guard lock(storeMutex_);
            mixSystemAudio_ = true;
        }
        screenRecorder_->startSystemAudioCapture([this](const PCMBufferPtr& buffer) { handleSystemAudioBuffer(buffer); });
    }
    setRecording(true);
}

bool Recorder::requestMicrophonePermission()
{
    return audioManager_.isMicrophoneAuthorized();
}

void Recorder::startMicrophone()
{
    if (!requestMicrophonePermission()) {
        qCCritical(lcAudio).noquote() << "Does not have microphone access";
        throw RecorderError::deviceRecordPermissionNotGranted();
    }
    const quint64 generation = ++sessionGeneration_;
    if (!setting(SettingsKey::useAudioEngine)) {
        startCaptureSession();
    } else {
        const QString selected = UserDefaults::shared().stringValue(SettingsKey::selectedDeviceID);
        QString source; // the default input
        if (!setting(SettingsKey::useDefaultAudioDevice) && !selected.isEmpty()) {
            const auto device = audioManager_.currentInputDevice();
            if (!device) {
                qCCritical(lcAudio).noquote() << "Could not find input device";
                throw RecorderError::couldNotFindAudioDevice(selected);
            }
            source = device->uniqueID;
        }
        const auto error = coreAudioManager_->start(
            source,
            [this](const float* samples, int frames, const CaptureFormat& format) {
                processMicrophoneSampleBuffer(samples, frames, format);
            },
            [this, generation](const QString& reason) {
                if (generation == sessionGeneration_)
                    handleCaptureFailure(reason);
            });
        if (error)
            throw RecorderError::audioDeviceNotAvailable();
    }
    const auto folder = createRecordingFolder();
    std::lock_guard lock(storeMutex_);
    activeRecordingFolderURL_ = folder;
}

void Recorder::startCaptureSession()
{
    qCDebug(lcAudio).noquote() << "Starting recording AV capture session";
    const int64_t t0 = nowMilliseconds();
    const QString selected = UserDefaults::shared().stringValue(SettingsKey::selectedDeviceID);
    const QString deviceID = setting(SettingsKey::useDefaultAudioDevice) ? QString() : selected;
    if (!capture_.hasCaptureDevice(deviceID)) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Could not find the selected audio device ") + selected;
        throw RecorderError::couldNotFindAudioDevice(selected);
    }
    if (setting(SettingsKey::adjustInputVolume)) {
        try {
            audioManager_.setInputVolume(1.0f);
        } catch (const AudioManager::Error&) {
            qCCritical(lcAudio).noquote() << QStringLiteral("Could not adjust input volume");
        }
    }
    const quint64 generation = sessionGeneration_;
    QPointer<Recorder> self(this);
    CaptureCallbacks callbacks;
    callbacks.onData = [this](const float* samples, int frames, const CaptureFormat& format) {
        processMicrophoneSampleBuffer(samples, frames, format);
    };
    callbacks.onFailure = [self, generation](const QString& reason) {
        if (Recorder* target = self.data())
            QMetaObject::invokeMethod(target, [self, generation, reason] {
                if (self && self->sessionGeneration_ == generation)
                    self->handleCaptureFailure(reason);
            }, Qt::QueuedConnection);
    };
    qCDebug(lcAudio).noquote() << QStringLiteral("Creating recording capture session took: %1ms").arg(nowMilliseconds() - t0);
    const int64_t t1 = nowMilliseconds();
    CaptureOpenResult opened = capture_.openCaptureSession(deviceID, std::move(callbacks));
    if (!opened.stream) {
        if (opened.error == CaptureOpenError::noDevice) {
            qCCritical(lcAudio).noquote() << QStringLiteral("Could not find the selected audio device ") + selected;
            throw RecorderError::couldNotFindAudioDevice(selected);
        }
        qCCritical(lcAudio).noquote() << QStringLiteral("Could not open the audio input: ") + opened.message;
        throw RecorderError::audioDeviceNotAvailable();
    }
    qCDebug(lcAudio).noquote() << QStringLiteral("Starting capture session took: %1ms").arg(nowMilliseconds() - t1);
    captureSession_ = std::move(opened.stream);
}

void Recorder::handleCaptureFailure(const QString& reason)
{
    if (!recording_)
        return;
    qCCritical(lcAudio).noquote() << QStringLiteral("The microphone capture ended: ") + reason;
    captureError_ = RecorderError::audioDeviceNotAvailable().errorDescription();
    emit captureErrorChanged();
    emit captureFailed(captureError_);
}

void Recorder::stopRecording(std::function<void()> completion)
{
    stopping_ = true;
    QTimer::singleShot(250, this, [this, completion = std::move(completion)] {
        finishStop();
        if (completion)
            completion();
    });
}

void Recorder::finishStop()
{
    coreAudioManager_->stop();
    stopCapture();
    if (screenRecorder_) {
        screenRecorder_->stopSystemAudioCapture();
        screenRecorder_.reset();
    }
    undoDucking();
    stopping_ = false;
    setRecording(false);
}

void Recorder::cancelRecording()
{
    finishStop();
}

void Recorder::undoDucking()
{
    if (duckedOutput_) {
        duckedOutput_ = false;
        audioManager_.unmuteOutput(50, 0.5);
    }
}

void Recorder::stopCapture()
{
    ++sessionGeneration_;
    if (captureSession_) {
        captureSession_->stop();
        captureSession_.reset();
    }
    std::lock_guard lock(intakeMutex_);
    audioConverter_.reset();
}

// --- files

void Recorder::createDirectoryIfNeeded(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    if (!QDir().mkpath(path))
        throw std::runtime_error("could not create " + path.toStdString());
}

std::optional<QString> Recorder::createRecordingFolder()
{
    const QString recordings = appSubfolderPath(QStringLiteral("recordings"));
    qint64 seconds = QDateTime::currentSecsSinceEpoch();
    // mkdir fails on an existing folder, so each recording claims a second of its own.
    for (int attempt = 0; attempt < 3600; ++attempt, ++seconds) {
        const QString name = QString::number(seconds);
        const QString path = QDir(recordings).filePath(name);
        if (QFileInfo::exists(path))
            continue;
        if (QDir(recordings).mkdir(name)) {
            qCDebug(lcAudio).noquote() << "Created output directory" << QStringLiteral("recordings/") + name;
            return path;
        }
        if (!QFileInfo::exists(path))
            break;
    }
    qCCritical(lcAudio).noquote() << "Could not create output directory";
    return std::nullopt;
}

std::optional<QString> Recorder::activeRecordingFolderURL() const
{
    std::lock_guard lock(storeMutex_);
    return activeRecordingFolderURL_;
}

std::optional<QString> Recorder::outputWavURL() const
{
    const auto folder = activeRecordingFolderURL();
    if (!folder) {
        qCCritical(lcAudio).noquote() << "No active output folder URL ";
        return std::nullopt;
    }
    return QDir(*folder).filePath(QStringLiteral("output.wav"));
}

std::optional<QString> Recorder::writeWavFile(const std::vector<float>& samples)
{
    const auto url = outputWavURL();
    if (!url)
        return std::nullopt;
    std::lock_guard lock(writeMutex_);
    const int64_t t0 = nowMilliseconds();
    writeWavSamples(*url, samples); // clamps to [-1, 1] before the 16-bit conversion
    qCInfo(lcAudio).noquote() << QStringLiteral("Writing %1s wav file took %2ms")
                      .arg(qint64(samples.size() / size_t(sampleRate)))
                      .arg(nowMilliseconds() - t0);
    return url;
}

void Recorder::writeWavFileIfDue()
{
    const int64_t now = nowMilliseconds();
    if (now - lastWriteWavFileTimestamp_.load() <= wavWriteIntervalMs)
        return;
    std::vector<float> samples;
    {
        std::lock_guard lock(storeMutex_);
        samples = mixSystemAudio_ ? mixSamples(microphoneFloatData_, systemFloatData_) : microphoneFloatData_;
    }
    lastWriteWavFileTimestamp_.store(now);
    writeWavFile(samples);
}

void Recorder::loadAudioFile(const QString& path, std::function<void(std::vector<float>)> completion)
{
    auto deliver = [this, completion](std::vector<float> samples) {
        QMetaObject::invokeMethod(this, [completion, samples = std::move(samples)]() mutable {
            if (completion)
                completion(std::move(samples));
        }, Qt::QueuedConnection);
    };
    if (recording_) {
        qCCritical(lcAudio).noquote() << "Cannot read a file while a recording runs";
        deliver({});
        return;
    }
    reset();
    const auto folder = createRecordingFolder();
    {
        std::lock_guard lock(storeMutex_);
        activeRecordingFolderURL_ = folder;
    }

    // WAV (and CAF) files are read directly, whatever their extension, and brought to
    // 16 kHz mono; a file already in that format comes back unchanged.
    if (const auto file = AudioFile::open(path)) {
        const auto buffer = file->loadPCMBuffer();
        std::vector<float> samples;
        if (buffer && buffer->frameLength() == file->length()) {
            SampleConverter converter(buffer->format(), sampleRate);
            samples.reserve(size_t(double(buffer->frameLength()) * sampleRate / buffer->format().sampleRate) + 1);
            converter.convert(*buffer, samples);
        } else {
            std::printf("Error: Could not read %s\n", qPrintable(path));
        }
        deliver(std::move(samples));
        return;
    }

    struct State {
        std::vector<float> samples;
        std::unique_ptr<SampleConverter> converter;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto* decoder = new QAudioDecoder(this);
    decoder->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    connect(decoder, &QAudioDecoder::bufferReady, this, [decoder, state] {
        const QAudioBuffer buffer = decoder->read();
        if (!buffer.isValid())
            return;
        const QAudioFormat f = buffer.format();
        const AudioFormat format{double(f.sampleRate()), f.channelCount(), PCMCommonFormat::float32};
        const std::vector<float> interleaved = interleavedFloats(buffer);
        if (interleaved.empty() || !format.isValid()) {
            std::printf("Error: Could not convert to PCMBuffer\n");
            return;
        }
        if (!state->converter || !(state->converter->inputFormat() == format))
            state->converter = std::make_unique<SampleConverter>(format, sampleRate);
        state->converter->convertInterleaved(interleaved.data(), interleaved.size() / size_t(format.channels),
                                             state->samples);
    });
    connect(decoder, &QAudioDecoder::finished, this, [decoder, state, deliver] {
        if (std::exchange(state->done, true))
            return;
        deliver(std::move(state->samples));
        decoder->deleteLater();
    });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, [decoder, state, deliver](QAudioDecoder::Error) {
        if (std::exchange(state->done, true))
            return;
        std::printf("Error: %s\n", qPrintable(decoder->errorString()));
        deliver({});
        decoder->deleteLater();
    });
    decoder->start();
}

std::vector<float> Recorder::trimTrailingSilence(const std::vector<float>& samples, float threshold)
{
    const size_t n = samples.size();
    const size_t second = size_t(sampleRate);
    if (n <= 5 * second)
        return samples;
    const size_t head = n - second;
    size_t last = head;
    for (size_t i = head; i-- > 0;)
        if (std::abs(samples[i]) > threshold) {
            last = i;
            break;
        }
    if (last == head)
        return {};
    const size_t e = last + second;
    if (e > n - second)
        return samples;
    std::vector<float> out(samples.begin(), samples.begin() + ptrdiff_t(e + 1));
    for (size_t k = e + 1; k < n; ++k)
        if (std::abs(samples[k]) > threshold) {
            out.insert(out.end(), samples.begin() + ptrdiff_t(k), samples.end());
            break;
        }
    return out;
}

// --- samples

void Recorder::setMicrophoneBufferCallback(BufferCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    microphoneBufferCallback_ = std::move(callback);
}

void Recorder::setSystemBufferCallback(BufferCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    systemBufferCallback_ = std::move(callback);
}

void Recorder::setMixedBufferCallback(BufferCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    mixedBufferCallback_ = std::move(callback);
}

void Recorder::attachMicrophoneListener(BufferCallback listener)
{
    // The intake lock keeps the capture thread out until the backlog is handed over.
    std::lock_guard intake(intakeMutex_);
    for (const PCMBufferPtr& buffer : microphoneBufferData()) {
        const float* data = buffer->floatChannelData(0);
        if (listener)
            listener(std::vector<float>(data, data + buffer->frameLength()), buffer);
    }
    setMicrophoneBufferCallback(std::move(listener));
}

std::vector<PCMBufferPtr> Recorder::microphoneBufferData() const
{
    std::lock_guard lock(storeMutex_);
    return microphoneBufferData_;
}

std::vector<float> Recorder::microphoneFloatData() const
{
    std::lock_guard lock(storeMutex_);
    return microphoneFloatData_;
}

std::vector<float> Recorder::systemFloatData() const
{
    std::lock_guard lock(storeMutex_);
    return systemFloatData_;
}

// --- intake

PCMBufferPtr Recorder::makePCMBuffer(const float* interleaved, int frames, const CaptureFormat& format)
{
    if (!interleaved || frames < 0 || format.channels < 1 || format.sampleRate <= 0)
        return nullptr;
    auto buffer = PCMBuffer::make({double(format.sampleRate), format.channels, PCMCommonFormat::float32}, uint32_t(frames));
    if (!buffer)
        return nullptr;
    for (int ch = 0; ch < format.channels; ++ch) {
        float* out = buffer->floatChannelData(ch);
        for (int f = 0; f < frames; ++f)
            out[f] = interleaved[size_t(f) * size_t(format.channels) + size_t(ch)];
    }
    buffer->setFrameLength(uint32_t(frames));
    return buffer;
}

PCMBufferPtr Recorder::resampleBuffer(const PCMBufferPtr& buffer)
{
    const AudioFormat target{double(sampleRate), 1, PCMCommonFormat::float32};
    if (!audioConverter_ || !(audioConverter_->inputFormat() == buffer->format()))
        audioConverter_ = std::make_unique<SampleConverter>(buffer->format(), sampleRate);
    if (buffer->format() == target)
        return buffer;
    std::vector<float> out;
    out.reserve(size_t(double(buffer->frameLength()) * sampleRate / buffer->format().sampleRate) + 2);
    audioConverter_->convert(*buffer, out);
    auto converted = PCMBuffer::make(target, uint32_t(out.size()));
    if (!converted) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Failed to create output buffer");
        return nullptr;
    }
    std::copy(out.begin(), out.end(), converted->floatChannelData(0));
    converted->setFrameLength(uint32_t(out.size()));
    return converted;
}

std::vector<float> Recorder::channelZeroSamples(const PCMBuffer& buffer)
{
    const float* data = buffer.floatChannelData(0);
    if (!data) {
        qCCritical(lcAudio).noquote() << QStringLiteral("No audio data");
        return {};
    }
    return std::vector<float>(data, data + buffer.frameLength());
}

std::vector<float> Recorder::meterAndExtractSamples(const PCMBuffer& buffer)
{
    auto channels = floatChannelArrays(buffer);
    std::vector<float> first = channels && !channels->empty() ? std::move(channels->front()) : std::vector<float>{};
    const std::vector<int> bars = downsampleForWaveform(channelZeroSamples(buffer), 100);
    const QList<int> levels(bars.begin(), bars.end());
    const quint64 generation = levelGeneration_.load();
    QMetaObject::invokeMethod(this, [this, levels, generation] {
        if (generation != levelGeneration_.load())
            return;
        reducedSamples_ = levels;
        emit reducedSamplesChanged();
    }, Qt::QueuedConnection);
    return first;
}

void Recorder::processMicrophoneSampleBuffer(const float* samples, int frames, const CaptureFormat& format)
{
    std::lock_guard intake(intakeMutex_);
    const PCMBufferPtr buffer = makePCMBuffer(samples, frames, format);
    if (!buffer) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Could not convert to PCMBuffer");
        return;
    }
    const PCMBufferPtr converted = resampleBuffer(buffer);
    if (!converted) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Could not resample buffer");
        return;
    }
    const std::vector<float> values = meterAndExtractSamples(*converted);
    {
        std::lock_guard lock(storeMutex_);
        microphoneFloatData_.insert(microphoneFloatData_.end(), values.begin(), values.end());
        microphoneBufferData_.push_back(converted);
    }
    BufferCallback callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = microphoneBufferCallback_;
    }
    if (callback)
        callback(values, converted);
    writeWavFileIfDue();
}

void Recorder::handleSystemAudioBuffer(const PCMBufferPtr& buffer)
{
    if (!buffer)
        return;
    const std::vector<float> values = meterAndExtractSamples(*buffer);
    {
        std::lock_guard lock(storeMutex_);
        systemFloatData_.insert(systemFloatData_.end(), values.begin(), values.end());
        systemFloatDataBuffer_.insert(systemFloatDataBuffer_.end(), values.begin(), values.end());
    }
    BufferCallback callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = systemBufferCallback_;
    }
    if (callback)
        callback(values, buffer);
}
