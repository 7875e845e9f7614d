/*
 * Takes microphone and system audio from the capture streams and gathers each in its own sample
 * store. A microphone buffer is de-interleaved, resampled, metered, stored and then passed to the
 * callback, all under the intake lock; system buffers skip the first two steps. Control calls come
 * from the main thread while buffers arrive on capture threads, so the stores' boundaries and the
 * callbacks have locks of their own, taken after the intake lock. Generation counters make failure
 * reports and level updates of an earlier session fall away when they arrive late.
 */
#include "audio/RecordingCapture.h"

#include "audio/RecorderError.h"
#include "audio/SampleUtilities.h"
#include "core/Logging.h"
#include "core/Utilities.h"
#include "settings/UserDefaults.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cstring>

namespace {

bool setting(const char* key)
{
    return UserDefaults::current().boolValue(QString::fromLatin1(key));
}

} // namespace

RecordingCapture::RecordingCapture(AudioManager& audioManager, AudioCaptureProvider& provider, QObject* parent)
    : QObject(parent)
    , audioManager_(audioManager)
    , provider_(provider)
    , recordStream_(std::make_unique<RecordStreamCapture>(provider, audioManager.deviceControl()))
{
}

RecordingCapture::~RecordingCapture()
{
    // The stream callbacks hold a plain this pointer, so the streams must end before the members
    // they use are destroyed.
    stop();
}

// --- control

void RecordingCapture::startMicrophone()
{
    if (!audioManager_.isMicrophoneAuthorized()) {
        qCCritical(lcAudio).noquote() << "Does not have microphone access";
        throw RecorderError::deviceRecordPermissionNotGranted();
    }
    // Each start gets its own number; a failure callback that carries an older one is ignored.
    const quint64 generation = ++sessionGeneration_;
    if (!setting(SettingsKey::useAudioEngine)) {
        startCaptureSession();
        return;
    }
    const QString selected = UserDefaults::current().stringValue(SettingsKey::selectedDeviceID);
    // The string stays empty when the default device is set or no device was ever selected, and
    // the record stream then opens the default input.
    QString source; // the default input
    if (!setting(SettingsKey::useDefaultAudioDevice) && !selected.isEmpty()) {
        const auto device = audioManager_.currentInputDevice();
        if (!device) {
            qCCritical(lcAudio).noquote() << "Could not find input device";
            throw RecorderError::couldNotFindAudioDevice(selected);
        }
        source = device->uniqueID;
    }
    const auto error = recordStream_->start(
        source,
        [this](const float* samples, int frames, const CaptureFormat& format) {
            processMicrophoneSampleBuffer(samples, frames, format);
        },
        [this, generation](const QString& reason) {
            if (generation == sessionGeneration_)
                emit microphoneFailed(reason);
        });
    if (error)
        throw RecorderError::audioDeviceNotAvailable();
}

void RecordingCapture::startCaptureSession()
{
    // Runs right after startMicrophone() has raised sessionGeneration_, which the failure callback
    // below captures.
    qCDebug(lcAudio).noquote() << "Starting recording AV capture session";
    const int64_t t0 = nowMilliseconds();
    const QString selected = UserDefaults::current().stringValue(SettingsKey::selectedDeviceID);
    const QString deviceID = setting(SettingsKey::useDefaultAudioDevice) ? QString() : selected;
    if (!provider_.hasCaptureDevice(deviceID)) {
        qCCritical(lcAudio).noquote() << QStringLiteral("Could not find the selected audio device ") + selected;
        throw RecorderError::couldNotFindAudioDevice(selected);
    }
    if (setting(SettingsKey::adjustInputVolume)) {
        // Raising the volume is a convenience: when it fails, the recording still starts with the
        // level as it was.
        try {
            audioManager_.setInputVolume(1.0f);
        } catch (const AudioManager::Error&) {
            qCCritical(lcAudio).noquote() << QStringLiteral("Could not adjust input volume");
        }
    }
    const quint64 generation = sessionGeneration_;
    QPointer<RecordingCapture> self(this);
    CaptureCallbacks callbacks;
    callbacks.onData = [this](const float* samples, int frames, const CaptureFormat& format) {
        processMicrophoneSampleBuffer(samples, frames, format);
    };
    // The failure may be reported from another thread, so it is queued to this object's thread.
    // The generation is compared there, at delivery: a stop or a new start in between makes the
    // report stale and nothing is emitted.
    callbacks.onFailure = [self, generation](const QString& reason) {
        if (RecordingCapture* target = self.data())
            QMetaObject::invokeMethod(
                target,
                [self, generation, reason] {
                    if (self && self->sessionGeneration_ == generation)
                        emit self->microphoneFailed(reason);
                },
                Qt::QueuedConnection);
    };
    qCDebug(lcAudio).noquote()
        << QStringLiteral("Creating recording capture session took: %1ms").arg(nowMilliseconds() - t0);
    const int64_t t1 = nowMilliseconds();
    CaptureOpenResult opened = provider_.openCaptureSession(deviceID, std::move(callbacks));
    if (!opened.stream) {
        // The device was present at the check above but can be unplugged before the open, so this
        // case gives the same error as that check.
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

void RecordingCapture::startSystemAudio()
{
    // A recorder that already exists keeps running; a second call neither restarts it nor adds
    // silence.
    if (systemAudioRecorder_)
        return;
    // Started after the microphone: silence stands for the system audio before, so that
    // both sources keep their times in the mix.
    if (const size_t before = microphone_.size(); before > 0 && system_.size() == 0) {
        // With 48000 microphone samples stored, 3 s at 16 kHz, the system store gets 48000 zeros
        // and its first real sample lands at 3 s. A store that already holds system audio is not
        // padded again.
        const std::vector<float> silence(before, 0.0f);
        system_.append(silence.data(), silence.size());
    }
    systemAudioRecorder_ = std::make_unique<SystemAudioRecorder>(provider_);
    // Stays set after stop(), so the finished recording is still known to contain system audio;
    // reset() clears it.
    mixSystemAudio_ = true;
    systemAudioRecorder_->startSystemAudioCapture(
        [this](const PCMBufferPtr& buffer) { handleSystemAudioBuffer(buffer); });
}

void RecordingCapture::stopMicrophone()
{
    // Raised before the streams stop, so that a failure they report while closing, or one still
    // queued, is not taken for a fault of the recording.
    ++sessionGeneration_;
    // Both paths are stopped whichever was started. The intake lock is taken only afterwards: a
    // stream that waits for its buffer in progress while stopping would otherwise deadlock with
    // processMicrophoneSampleBuffer().
    recordStream_->stop();
    if (captureSession_) {
        captureSession_->stop();
        captureSession_.reset();
    }
    // No buffer comes any more: what the resampler still holds ends the recording.
    std::lock_guard lock(intakeMutex_);
    // The tail is metered, stored and given to the callback like any buffer, but the after-buffer
    // hook does not run for it. Dropping the converter then makes a second stop() add nothing and
    // gives the next recording a fresh one.
    if (audioConverter_) {
        std::vector<float> tail;
        audioConverter_->finish(tail);
        if (!tail.empty())
            if (const PCMBufferPtr buffer = bufferOf(tail.data(), tail.size()))
                storeMicrophoneBuffer(buffer);
    }
    audioConverter_.reset();
}

void RecordingCapture::stop()
{
    stopMicrophone();
    if (systemAudioRecorder_) {
        systemAudioRecorder_->stopSystemAudioCapture();
        systemAudioRecorder_.reset();
    }
}

void RecordingCapture::reset()
{
    // Only data is cleared here: running streams, callbacks and the converter are left alone.
    microphone_.clear();
    system_.clear();
    {
        std::lock_guard lock(boundariesMutex_);
        bufferLengths_.clear();
    }
    mixSystemAudio_ = false;
    ++levelGeneration_; // level updates still queued belong to the previous recording
}

// --- samples

PCMBufferPtr RecordingCapture::bufferOf(const float* samples, size_t count)
{
    auto buffer = PCMBuffer::make({double(sampleRate), 1, PCMCommonFormat::float32}, uint32_t(count));
    if (!buffer)
        return nullptr;
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes.
    if (count)
        std::memcpy(buffer->floatChannelData(0), samples, count * sizeof(float));
    buffer->setFrameLength(uint32_t(count));
    return buffer;
}

std::vector<PCMBufferPtr> RecordingCapture::microphoneBufferData() const
{
    std::vector<uint32_t> lengths;
    SharedSamples samples;
    {
        // storeMicrophoneBuffer() adds samples and length under this same lock, so the two
        // snapshots agree. The copying below happens after it is released and does not hold up the
        // capture thread.
        std::lock_guard lock(boundariesMutex_);
        lengths = bufferLengths_;
        samples = microphone_.read();
    }
    std::vector<PCMBufferPtr> buffers;
    buffers.reserve(lengths.size());
    size_t at = 0;
    // Lengths 160 and 320 give one buffer from sample 0 and one from sample 160. A length that
    // reaches past the samples ends the list instead of reading beyond them.
    for (const uint32_t n : lengths) {
        if (at + n > samples.size())
            break;
        buffers.push_back(bufferOf(samples.data() + at, n));
        at += n;
    }
    return buffers;
}

void RecordingCapture::setMicrophoneBufferCallback(BufferCallback callback)
{
    // The capture thread calls a copy it took under this lock. The previous callback can therefore
    // still be running when this returns, and what it refers to must live that long.
    std::lock_guard lock(callbackMutex_);
    microphoneBufferCallback_ = std::move(callback);
}

void RecordingCapture::setSystemBufferCallback(BufferCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    systemBufferCallback_ = std::move(callback);
}

void RecordingCapture::setMixedBufferCallback(BufferCallback callback)
{
    std::lock_guard lock(callbackMutex_);
    mixedBufferCallback_ = std::move(callback);
}

void RecordingCapture::attachMicrophoneListener(BufferCallback listener)
{
    // The intake lock keeps the capture thread out until the backlog is handed over.
    std::lock_guard intake(intakeMutex_);
    // The listener runs here on the calling thread with the intake lock held, so it must not call
    // back into attachMicrophoneListener(). An empty listener skips the backlog and just removes
    // the callback.
    if (listener)
        for (const PCMBufferPtr& buffer : microphoneBufferData()) {
            const float* data = buffer->floatChannelData(0);
            listener(std::vector<float>(data, data + buffer->frameLength()), buffer);
        }
    setMicrophoneBufferCallback(std::move(listener));
}

// --- intake

PCMBufferPtr RecordingCapture::makePCMBuffer(const float* interleaved, int frames, const CaptureFormat& format)
{
    // Zero frames pass this check and give an empty buffer; a null pointer, a negative count or an
    // unusable format gives none.
    if (!interleaved || frames < 0 || format.channels < 1 || format.sampleRate <= 0)
        return nullptr;
    auto buffer
        = PCMBuffer::make({double(format.sampleRate), format.channels, PCMCommonFormat::float32}, uint32_t(frames));
    if (!buffer)
        return nullptr;
    // Interleaved stereo is L0 R0 L1 R1, so frame 1 of channel 1 comes from index 1 * 2 + 1 = 3.
    for (int ch = 0; ch < format.channels; ++ch) {
        float* out = buffer->floatChannelData(ch);
        for (int f = 0; f < frames; ++f)
            out[f] = interleaved[size_t(f) * size_t(format.channels) + size_t(ch)];
    }
    buffer->setFrameLength(uint32_t(frames));
    return buffer;
}

PCMBufferPtr RecordingCapture::resampleBuffer(const PCMBufferPtr& buffer)
{
    const AudioFormat target{double(sampleRate), 1, PCMCommonFormat::float32};
    std::vector<float> out;
    // The converter keeps state from buffer to buffer, so it is kept while the input format stays
    // the same and replaced only when that changes, for example after a switch of device.
    if (!audioConverter_ || !(audioConverter_->inputFormat() == buffer->format())) {
        if (audioConverter_)
            audioConverter_->finish(out); // the end of the previous format's stream
        audioConverter_ = std::make_unique<SampleConverter>(buffer->format(), sampleRate);
    }
    // Audio already at 16 kHz mono float passes through uncopied, unless the previous format left
    // a tail, which must come out ahead of it.
    if (buffer->format() == target && out.empty())
        return buffer;
    // 480 frames at 48 kHz become about 160 samples; the 2 extra leave room for rounding.
    out.reserve(out.size() + size_t(double(buffer->frameLength()) * sampleRate / buffer->format().sampleRate) + 2);
    audioConverter_->convert(*buffer, out);
    auto converted = bufferOf(out.data(), out.size());
    if (!converted)
        qCCritical(lcAudio).noquote() << QStringLiteral("Failed to create output buffer");
    return converted;
}

std::vector<float> RecordingCapture::channelZeroSamples(const PCMBuffer& buffer)
{
    // For the mono microphone buffers, channel zero is the whole signal.
    const float* data = buffer.floatChannelData(0);
    if (!data) {
        qCCritical(lcAudio).noquote() << QStringLiteral("No audio data");
        return {};
    }
    return std::vector<float>(data, data + buffer.frameLength());
}

std::vector<float> RecordingCapture::meterAndExtractSamples(const PCMBuffer& buffer)
{
    std::vector<float> first = channelZeroSamples(buffer);
    const std::vector<int> bars = downsampleForWaveform(first, 100);
    const QList<int> levels(bars.begin(), bars.end());
    // The number is read now and compared again on the receiving thread, so an update that reset()
    // overtakes is dropped. Microphone and system buffers both come through here and share one
    // signal, so the display follows whichever arrived last.
    const quint64 generation = levelGeneration_.load();
    QPointer<RecordingCapture> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, levels, generation] {
            if (self && generation == self->levelGeneration_.load())
                emit self->levelsChanged(levels);
        },
        Qt::QueuedConnection);
    return first;
}

void RecordingCapture::processMicrophoneSampleBuffer(const float* samples, int frames, const CaptureFormat& format)
{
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
        // The resampler holds the first few milliseconds of a stream back: a buffer can
        // give no samples yet.
        if (converted->frameLength() > 0)
            storeMicrophoneBuffer(converted);
    }
    // Runs after the intake lock is released, so a slow hook does not block
    // attachMicrophoneListener() or the end of stopMicrophone(). It also runs when the resampler
    // gave no samples yet, but not after a failed conversion.
    if (afterMicrophoneBuffer_)
        afterMicrophoneBuffer_();
}

void RecordingCapture::storeMicrophoneBuffer(const PCMBufferPtr& converted)
{
    const std::vector<float> values = meterAndExtractSamples(*converted);
    {
        // Samples and length change together under the lock that microphoneBufferData() reads them
        // with; one without the other would shift the later buffers.
        std::lock_guard lock(boundariesMutex_);
        microphone_.append(values.data(), values.size());
        bufferLengths_.push_back(uint32_t(values.size()));
    }
    // Stored first, called second: a callback that reads the store finds these samples there. The
    // call uses a copy, outside the callback lock, so it may install another callback itself.
    BufferCallback callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = microphoneBufferCallback_;
    }
    if (callback)
        callback(values, converted);
}

void RecordingCapture::handleSystemAudioBuffer(const PCMBufferPtr& buffer)
{
    if (!buffer)
        return;
    const std::vector<float> values = meterAndExtractSamples(*buffer);
    // No buffer lengths are noted here, since only the microphone buffers are ever rebuilt from
    // the store.
    system_.append(values.data(), values.size());
    BufferCallback callback;
    {
        std::lock_guard lock(callbackMutex_);
        callback = systemBufferCallback_;
    }
    if (callback)
        callback(values, buffer);
}
