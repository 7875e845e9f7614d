/*
 * Simulates devices, captures and sound effects in memory, so that tests decide what the audio
 * layer reports. Device state sits in public fields, and its setters emit no signals; the test
 * raises those itself. Opening a capture creates a stream shared by the provider, which keeps it
 * for its own lifetime, and by a handle given to the opener. Samples flow only when the test
 * pushes them into that stream, and they reach the opener's callbacks on the pushing thread.
 * Dropping the handle stops the stream but leaves it there to inspect.
 */
#pragma once

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioDeviceControl.h"
#include "platform/audio/SoundPlayer.h"

#include <QMap>
#include <QStringList>
#include <mutex>
#include <vector>

// In-memory sound server for tests: sources, one default sink with per-channel volumes.
class FakeAudioDeviceControl final : public AudioDeviceControl {
    Q_OBJECT
public:
    struct Sink {
        AudioSinkInfo info;
        QVector<float> volumes;
        bool mute = false;
    };

    QList<AudioDevice> sources;
    QString defaultSourceName;
    // Left empty, it stands for a server without an output: queries return nothing and writes
    // return noDevice.
    std::optional<Sink> sink;
    bool inputOpenable = true;
    QList<int> refusedVolumeChannels; // channels whose volume writes fail
    Result sourceVolumeResult = Result::ok;
    std::vector<std::pair<int, float>> volumeWrites; // (channel, volume) in order
    std::vector<bool> muteWrites;
    QMap<QString, float> sourceVolumes;

    QList<AudioDevice> inputSources() override { return sources; }
    std::optional<AudioDevice> defaultInputSource() override
    {
        // The default is matched by uniqueID, so a defaultSourceName that is not among the sources
        // yields no device.
        for (const auto& s : sources)
            if (s.uniqueID == defaultSourceName)
                return s;
        return std::nullopt;
    }
    Result setSourceVolume(const QString& name, float volume) override
    {
        // A forced result comes before the lookup, so it is returned even for an unknown source,
        // and no volume is stored.
        if (sourceVolumeResult != Result::ok)
            return sourceVolumeResult;
        for (const auto& s : sources)
            if (s.uniqueID == name) {
                sourceVolumes[name] = volume;
                return Result::ok;
            }
        return Result::noDevice;
    }
    std::optional<AudioSinkInfo> defaultOutputSink() override
    {
        if (!sink)
            return std::nullopt;
        return sink->info;
    }
    std::optional<QVector<float>> sinkChannelVolumes(const QString& name) override
    {
        if (!sink || sink->info.name != name)
            return std::nullopt;
        return sink->volumes;
    }
    Result setSinkChannelVolume(const QString& name, int channel, float volume) override
    {
        if (!sink || sink->info.name != name)
            return Result::noDevice;
        // With two volumes, channels 0 and 1 are valid and 2 fails. A failed write changes neither
        // the volumes nor the log.
        if (channel < 0 || channel >= sink->volumes.size() || refusedVolumeChannels.contains(channel))
            return Result::failed;
        sink->volumes[channel] = volume;
        volumeWrites.emplace_back(channel, volume);
        return Result::ok;
    }
    std::optional<bool> sinkMute(const QString& name) override
    {
        if (!sink || sink->info.name != name)
            return std::nullopt;
        return sink->mute;
    }
    Result setSinkMute(const QString& name, bool mute) override
    {
        if (!sink || sink->info.name != name)
            return Result::noDevice;
        sink->mute = mute;
        // Logged even when the value is unchanged, so a test can count redundant writes.
        muteWrites.push_back(mute);
        return Result::ok;
    }
    bool canOpenInputSource() override { return inputOpenable; }

    // These only raise the signals; a test changes the fields first so that slots read the new
    // state.
    void emitSourcesChanged() { emit inputSourcesChanged(); }
    void emitFormatChanged(const QString& name) { emit sourceFormatChanged(name); }
    void emitOutputChanged() { emit defaultOutputChanged(); }
};

// A capture fed by the test: push() delivers on the calling thread.
class FakeCaptureStream final : public AudioCaptureStream {
public:
    FakeCaptureStream(QString device, CaptureFormat format, CaptureCallbacks callbacks)
        : device_(std::move(device))
        , format_(format)
        , callbacks_(std::move(callbacks))
    {
    }
    ~FakeCaptureStream() override { stop(); }

    // Returns false once stopped.
    bool push(const float* samples, int frames)
    {
        // Held during the callback as well, so a stop() on another thread waits for a running
        // delivery and none follows it. The mutex is not recursive: a callback must not call
        // stop(), format() or push() on its own stream.
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        if (callbacks_.onData)
            callbacks_.onData(samples, frames, format_);
        return true;
    }
    bool push(const std::vector<float>& interleaved)
    {
        // Converts samples to frames: 960 samples in 2 channels make 480 frames. An incomplete
        // last frame is dropped, and the channel count must not be zero.
        return push(interleaved.data(), int(interleaved.size()) / format_.channels);
    }
    void fail(const QString& reason)
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        // Marks the end before reporting it, so a second fail() does nothing and later pushes
        // return false. After stop() no failure is reported at all.
        stopped_ = true;
        if (callbacks_.onFailure)
            callbacks_.onFailure(reason);
    }
    void setFormat(CaptureFormat f)
    {
        std::lock_guard lock(mutex_);
        // Takes effect with the next push, which lets a test change the format in the middle of a
        // stream.
        format_ = f;
    }
    bool isStopped() const
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    void stop() override
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    CaptureFormat format() const override
    {
        std::lock_guard lock(mutex_);
        return format_;
    }
    QString deviceName() const override { return device_; }

private:
    QString device_;
    CaptureFormat format_;
    CaptureCallbacks callbacks_;
    // Mutable so that the const getters can lock it too.
    mutable std::mutex mutex_;
    bool stopped_ = false;
};

// Opens FakeCaptureStreams; the test reaches them through the lists below.
class FakeAudioCaptureProvider final : public AudioCaptureProvider {
public:
    enum class Kind { inputUnit, captureSession, outputMonitor };
    struct Opened {
        Kind kind;
        QString device;
        FakeCaptureStream* stream; // kept alive by the provider; the opener holds a handle
    };

    CaptureFormat inputFormat{48000, 2};
    QStringList captureDevices{QStringLiteral("fakemic")};
    QString defaultCaptureDevice = QStringLiteral("fakemic");
    // Fails one input open only: make() resets it once used. Output monitors ignore it and follow
    // monitorAvailable.
    CaptureOpenError nextError = CaptureOpenError::none;
    bool monitorAvailable = true;
    // Successful opens only, oldest first; stopped streams stay listed.
    std::vector<Opened> opened;

    FakeCaptureStream* last(Kind kind) const
    {
        // Searches from the back, so after several opens of one kind the newest is returned,
        // stopped or not.
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            if (it->kind == kind)
                return it->stream;
        return nullptr;
    }
    int count(Kind kind) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& o : opened)
            n += o.kind == kind;
        return n;
    }

    CaptureOpenResult openInputUnit(const QString& sourceName, CaptureCallbacks callbacks) override
    {
        // Always one channel, as the interface promises for this path: the default inputFormat of
        // 48000 Hz and 2 channels arrives here as 48000 Hz and 1, but unchanged in a capture
        // session.
        return make(Kind::inputUnit, sourceName.isEmpty() ? defaultCaptureDevice : sourceName,
                    {inputFormat.sampleRate, 1}, std::move(callbacks));
    }
    CaptureOpenResult openCaptureSession(const QString& deviceID, CaptureCallbacks callbacks) override
    {
        return make(Kind::captureSession, deviceID.isEmpty() ? defaultCaptureDevice : deviceID, inputFormat,
                    std::move(callbacks));
    }
    bool hasCaptureDevice(const QString& deviceID) override
    {
        return deviceID.isEmpty() ? !defaultCaptureDevice.isEmpty() : captureDevices.contains(deviceID);
    }
    CaptureOpenResult openOutputMonitor(int sampleRate, int channels, CaptureCallbacks callbacks) override
    {
        if (!monitorAvailable) {
            CaptureOpenResult r;
            r.error = CaptureOpenError::noDevice;
            return r;
        }
        return make(Kind::outputMonitor, QStringLiteral("fakesink.monitor"), {sampleRate, channels},
                    std::move(callbacks));
    }

private:
    CaptureOpenResult make(Kind kind, const QString& device, CaptureFormat format, CaptureCallbacks callbacks)
    {
        CaptureOpenResult r;
        if (kind != Kind::outputMonitor && nextError != CaptureOpenError::none) {
            // Reads the error and clears it in one step, so a retry right after the failure can
            // succeed.
            r.error = std::exchange(nextError, CaptureOpenError::none);
            r.message = QStringLiteral("fake failure");
            return r;
        }
        // An empty device name was already replaced by the default, which must itself be listed in
        // captureDevices.
        if (kind != Kind::outputMonitor && !captureDevices.contains(device)) {
            r.error = CaptureOpenError::noDevice;
            return r;
        }
        auto stream = std::make_shared<FakeCaptureStream>(device, format, std::move(callbacks));
        // This share keeps the raw pointer in opened valid after the opener has destroyed its
        // handle.
        streams_.push_back(stream);
        opened.push_back({kind, device, stream.get()});
        r.stream = std::make_unique<Handle>(stream);
        return r;
    }

    // What the opener owns: dropping it stops the stream, which the test can still see.
    struct Handle final : AudioCaptureStream {
        explicit Handle(std::shared_ptr<FakeCaptureStream> s)
            : stream(std::move(s))
        {
        }
        ~Handle() override { stream->stop(); }
        void stop() override { stream->stop(); }
        CaptureFormat format() const override { return stream->format(); }
        QString deviceName() const override { return stream->deviceName(); }
        std::shared_ptr<FakeCaptureStream> stream;
    };
    std::vector<std::shared_ptr<FakeCaptureStream>> streams_;
};

// Records which sounds were played at which volume.
class FakeSoundPlayer final : public SoundPlayer {
public:
    QStringList available{QStringLiteral(":/sounds/recording.wav"), QStringLiteral(":/sounds/recording-complete.wav")};
    std::vector<std::pair<QString, float>> played;

    std::unique_ptr<SoundEffect> load(const QString& location) override
    {
        // A location that is not listed acts like a missing file: the caller gets null.
        if (!available.contains(location))
            return nullptr;
        struct Effect final : SoundEffect {
            // Points back to the player, which must therefore outlive the effects it loaded.
            FakeSoundPlayer* owner;
            QString name;
            void play(float volume) override { owner->played.emplace_back(name, volume); }
        };
        auto e = std::make_unique<Effect>();
        e->owner = this;
        e->name = location;
        return e;
    }
};
