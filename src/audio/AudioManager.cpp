/*
 * Connects the audio device backend and the settings with the rest of the application. A change of
 * the input sources queues a rebuild of the device list, which ends by checking the selected
 * device; the selection itself lives in UserDefaults. Output ducking runs on timers: muteOutput
 * keeps the channel levels and fades down, unmuteOutput fades back to them, and fadeState_ decides
 * which direction may go on. Separately, readOutputVolumeLevel and restoreOutputVolume save and
 * put back a single level.
 */
#include "audio/AudioManager.h"

#include "core/Logging.h"
#include "settings/UserDefaults.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>

AudioManager::AudioManager(QObject* parent)
    : AudioManager(systemAudioDeviceControl(), systemSoundPlayer(), parent)
{
}

AudioManager::AudioManager(AudioDeviceControl& control, SoundPlayer& sounds, QObject* parent)
    : QObject(parent)
    , control_(control)
    , soundPlayer_(sounds)
    , deviceList_(new AudioDeviceList(control, this))
{
    connect(&control_, &AudioDeviceControl::defaultOutputChanged, this, &AudioManager::refreshOutputChannels);
    connect(&control_, &AudioDeviceControl::inputSourcesChanged, this, &AudioManager::refreshInputDevices);
    // The signal comes from watching the setting and not from the setter, so a write made
    // elsewhere is announced too.
    UserDefaults::current().observe(SettingsKey::selectedDeviceID, this,
                                    [this](const QVariant&) { emit selectedDeviceIDChanged(); });
    // The channels are read at once, but the device list is only queued: audioInputDevices_ stays
    // empty until the event loop runs.
    refreshOutputChannels();
    refreshInputDevices();
    recordingStartSoundEffect_ = soundPlayer_.load(QString::fromLatin1(recordingSoundResource));
    recordingCompleteSoundEffect_ = soundPlayer_.load(QString::fromLatin1(recordingCompleteSoundResource));
}

AudioManager::~AudioManager() = default;

QString AudioManager::selectedDeviceID() const
{
    return UserDefaults::current().stringValue(SettingsKey::selectedDeviceID);
}

void AudioManager::setSelectedDeviceID(const QString& id)
{
    UserDefaults::current().setValue(SettingsKey::selectedDeviceID, id);
}

// --- input devices

void AudioManager::refreshInputDevices()
{
    QMetaObject::invokeMethod(this, &AudioManager::rebuildInputDevices, Qt::QueuedConnection);
}

void AudioManager::rebuildInputDevices()
{
    // The sound server's sources are both the capture devices and the device list, so
    // every listed source is matched by its unique name.
    deviceList_->loadDevices();
    // Listeners are told twice, first with an empty list and then with the new one.
    audioInputDevices_.clear();
    emit audioInputDevicesChanged();
    audioInputDevices_ = deviceList_->devices();
    emit audioInputDevicesChanged();
    const QString stamp = QString::number(QDateTime::currentSecsSinceEpoch());
    // The stamp counts whole seconds, so a second rebuild within the same second does not signal a
    // change of it.
    if (stamp != stamp_) {
        stamp_ = stamp;
        emit audioInputDevicesUpdatedStampChanged();
    }
    // The sound server reports every added or removed source and every change of the
    // default one: the selection is checked against the list it just gave.
    checkSelectedDevice();
}

void AudioManager::checkSelectedDevice()
{
    const QString selected = selectedDeviceID();
    const auto sources = control_.inputSources();
    const bool available
        = std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return s.uniqueID == selected; });
    if (!available)
        qCInfo(lcAudio).noquote() << "selectedDevice not available, updating to default";
    // With useDefaultAudioDevice on, even a selection that is still available gives way to the
    // default source.
    if (!available || UserDefaults::current().boolValue(SettingsKey::useDefaultAudioDevice))
        selectDefaultDevice();
}

void AudioManager::selectDefaultDevice()
{
    const auto def = control_.defaultInputSource();
    // Without a default source the old selection stays, even when its device is gone.
    if (!def)
        return;
    if (def->uniqueID != selectedDeviceID()) {
        qCInfo(lcAudio).noquote() << QStringLiteral("Updating to default device ") + def->uniqueID;
        setSelectedDeviceID(def->uniqueID);
    }
}

std::optional<AudioDevice> AudioManager::currentInputDevice() const
{
    // Searches the list of the last rebuild, so a selected device that is not in it gives nullopt.
    const QString selected = selectedDeviceID();
    for (const AudioDevice& d : audioInputDevices_)
        if (d.uniqueID == selected)
            return d;
    return std::nullopt;
}

bool AudioManager::isMicrophoneAuthorized() const
{
    return control_.canOpenInputSource();
}

void AudioManager::requestMicrophoneAccess(const std::function<void(bool)>& completion)
{
    // Nothing to ask on Linux: the answer is whether the input can be opened.
    completion(isMicrophoneAuthorized());
}

QString AudioManager::defaultInputDeviceID() const
{
    const auto def = control_.defaultInputSource();
    if (!def)
        throw Error(Errors::noDevice);
    return def->uniqueID;
}

void AudioManager::setInputVolume(float volume)
{
    // Acts on the server's default input, which need not be the selected device. Without a default
    // this throws before any volume is set.
    const QString id = defaultInputDeviceID();
    switch (control_.setSourceVolume(id, std::clamp(volume, 0.0f, 1.0f))) {
    case AudioDeviceControl::Result::ok: return;
    case AudioDeviceControl::Result::noDevice: throw Error(Errors::noDevice);
    case AudioDeviceControl::Result::unsupported: throw Error(Errors::unsupportedProperty);
    case AudioDeviceControl::Result::failed: throw Error(Errors::operationFailed);
    }
}

// --- sounds

void AudioManager::playRecordingStartSound()
{
    playSound(recordingStartSoundEffect_.get());
}

void AudioManager::playRecordingCompleteSound()
{
    playSound(recordingCompleteSoundEffect_.get());
}

void AudioManager::playSound(SoundEffect* sound)
{
    // Checked before the pointer, so a missing sound is not logged while sound effects are off.
    if (!UserDefaults::current().boolValue(SettingsKey::enableSoundEffects))
        return;
    if (!sound) {
        qCCritical(lcAudio).noquote() << "Sound was not defined";
        return;
    }
    sound->play(float(UserDefaults::current().doubleValue(SettingsKey::soundEffectVolume)));
}

// --- output

QString AudioManager::describeDevice(const AudioSinkInfo& sink) const
{
    const QString name = sink.description.isEmpty() ? QStringLiteral("<Unknown Device Name>") : sink.description;
    return QStringLiteral("%1 (%2)").arg(name).arg(sink.index);
}

void AudioManager::refreshOutputChannels()
{
    const auto sink = control_.defaultOutputSink();
    if (!sink)
        return;
    QVector<int> channels;
    // Channels are numbered from 0: a stereo sink gives {0, 1}.
    for (int c = 0; c < sink->channels; ++c)
        channels.append(c);
    // Without a sink or channels the previous list stays, which is {0} at first.
    if (!channels.isEmpty())
        outputChannels_ = channels;
}

void AudioManager::setOutputVolume(float volume)
{
    const auto sink = control_.defaultOutputSink();
    if (!sink)
        return;
    // One channel's failure is logged and the others are still set. The volume is passed on
    // without clamping, unlike in setOutputVolumeLevel.
    for (int channel : outputChannels_)
        if (control_.setSinkChannelVolume(sink->name, channel, volume) != AudioDeviceControl::Result::ok)
            qCInfo(lcAudio).noquote() << QStringLiteral("Could not set volume to %1 on channel %2 of %3")
                                             .arg(volume)
                                             .arg(channel)
                                             .arg(describeDevice(*sink));
}

void AudioManager::applyFadeStep(double fraction)
{
    const auto sink = control_.defaultOutputSink();
    if (!sink)
        return;
    for (int i = 0; i < outputChannels_.size(); ++i) {
        // The two lists match by position. If a refresh during a fade added channels, the extra
        // ones use the first channel's level. At a fraction of 0.5, levels of 0.8 and 0.6 become
        // 0.4 and 0.3, which keeps the balance.
        const float original = i < originalVolumes_.size() ? originalVolumes_[i] : originalVolume_;
        const float volume = float(fraction) * original;
        if (control_.setSinkChannelVolume(sink->name, outputChannels_[i], volume) != AudioDeviceControl::Result::ok)
            qCInfo(lcAudio).noquote() << QStringLiteral("Could not set volume to %1 on channel %2 of %3")
                                             .arg(volume)
                                             .arg(outputChannels_[i])
                                             .arg(describeDevice(*sink));
    }
}

void AudioManager::setOutputMute(bool mute)
{
    const auto sink = control_.defaultOutputSink();
    if (!sink)
        return;
    const QString verb = mute ? QStringLiteral("mute") : QStringLiteral("unmute");
    // The "d" after %1 turns the verb into "muted" or "unmuted".
    if (control_.setSinkMute(sink->name, mute) == AudioDeviceControl::Result::ok)
        qCInfo(lcAudio).noquote() << QStringLiteral("%1d %2").arg(verb, describeDevice(*sink));
    else
        qCInfo(lcAudio).noquote() << QStringLiteral("Could not %1 %2 output").arg(verb, describeDevice(*sink));
}

void AudioManager::muteOutput(int steps, double duration)
{
    // Levels are read only at rest. In the middle of a fade they are already lowered, and keeping
    // them would make the next fade back end too low.
    if (fadeState_.load() == FadeState::atRest) {
        // Every channel's own level is kept, so that the fade back restores the balance.
        originalVolume_ = 0.5f;
        originalVolumes_.clear();
        if (const auto sink = control_.defaultOutputSink()) {
            if (const auto volumes = control_.sinkChannelVolumes(sink->name)) {
                for (int channel : outputChannels_)
                    originalVolumes_.append(channel < volumes->size() ? (*volumes)[channel] : 0.5f);
                if (!originalVolumes_.isEmpty())
                    originalVolume_ = originalVolumes_.first();
            }
        }
    }
    // Must be stored before runFade, whose first tick compares it with its own direction; a timer
    // of the other direction sees the change and removes itself.
    fadeState_.store(FadeState::fadeOut);
    runFade(FadeState::fadeOut, steps, duration);
}

void AudioManager::unmuteOutput(int steps, double duration)
{
    fadeState_.store(FadeState::fadeIn);
    qCInfo(lcAudio).noquote() << "Unmuting audio output";
    // Unmuted before the ramp, so that the rise is heard. A finished fade out left the channels at
    // zero, so this makes no jump.
    setOutputMute(false);
    runFade(FadeState::fadeIn, steps, duration);
}

void AudioManager::runFade(FadeState direction, int steps, double duration)
{
    steps = std::max(1, steps);
    // Rounded to whole milliseconds, at least 1: 0.5 s in 50 steps gives 10 ms.
    const int stepMs = std::max(1, int(duration * 1000.0 / steps + 0.5));
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(stepMs);
    // Shared because connect stores a copy of tick: the direct call below and the timer's calls
    // must advance the same counter.
    auto step = std::make_shared<int>(0);
    auto tick = [this, timer, step, steps, direction] {
        if (fadeState_.load() != direction) { // another fade took over
            timer->stop();
            timer->deleteLater();
            return;
        }
        const int i = *step;
        // Steps 0 to steps set a volume, and one more tick ends the fade: with 50 steps there are
        // 51 volumes, and the 52nd tick finishes.
        if (i > steps) {
            timer->stop();
            timer->deleteLater();
            if (direction == FadeState::fadeOut) {
                qCInfo(lcAudio).noquote() << "Muting audio output";
                setOutputMute(true);
            }
            // At rest before the signal, so that a slot which starts a new fade does not have its
            // state overwritten.
            fadeState_.store(FadeState::atRest);
            emit fadeFinished(direction);
            return;
        }
        const double fraction = double(i) / double(steps);
        // At step 10 of 50 a fade out is at 0.8 of the original levels and a fade in at 0.2.
        applyFadeStep(direction == FadeState::fadeOut ? 1.0 - fraction : fraction);
        ++*step;
    };
    connect(timer, &QTimer::timeout, this, tick);
    // Sets the first volume without waiting an interval. As steps is at least 1, this call cannot
    // finish the fade and delete the timer before it starts.
    tick();
    timer->start();
}

void AudioManager::readOutputVolumeLevel()
{
    const auto sink = control_.defaultOutputSink();
    const auto volumes = sink ? control_.sinkChannelVolumes(sink->name) : std::nullopt;
    if (!volumes || volumes->isEmpty()) {
        qCCritical(lcAudio).noquote() << "Could not get output volume" << (sink ? "operationFailed" : "noDevice");
        return;
    }
    // Only the loudest channel counts: levels of 0.3 and 0.7 are kept as 0.7, which a restore then
    // gives to all channels. When reading fails, an earlier level stays.
    lastOutputVolumeLevel_ = std::clamp(*std::max_element(volumes->begin(), volumes->end()), 0.0f, 1.0f);
    qCDebug(lcAudio).noquote() << "[VOLUME ADJUST] Set last output volume level to" << *lastOutputVolumeLevel_;
}

void AudioManager::setOutputVolumeLevel(float volume)
{
    const auto sink = control_.defaultOutputSink();
    if (!sink)
        throw Error(Errors::noDevice);
    qCDebug(lcAudio).noquote() << "[VOLUME ADJUST] Set output volume to" << volume;
    // Covers the sink's current channels, not outputChannels_. The first failure throws, and the
    // channels before it keep the new volume.
    for (int c = 0; c < sink->channels; ++c)
        if (control_.setSinkChannelVolume(sink->name, c, std::clamp(volume, 0.0f, 1.0f))
            != AudioDeviceControl::Result::ok)
            throw Error(Errors::operationFailed);
}

void AudioManager::restoreOutputVolume()
{
    if (!lastOutputVolumeLevel_)
        return;
    qCDebug(lcAudio).noquote() << "[VOLUME ADJUST] Restore output volume to" << *lastOutputVolumeLevel_;
    try {
        setOutputVolumeLevel(*lastOutputVolumeLevel_);
        // Forgotten only after success: a failed restore can be tried again, while a second one
        // after success does nothing.
        lastOutputVolumeLevel_.reset();
    } catch (const Error&) {
        qCCritical(lcAudio).noquote() << "[VOLUME ADJUST] Could not restore output volume";
    }
}
