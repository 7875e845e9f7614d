/*
 * Lists audio devices and runs one input capture that survives a format change of its device. The
 * manager opens a session through the provider and ends it by destroying it, which stops the
 * stream. Failures are queued to the manager's thread and carry the generation they were started
 * under, so one from an ended capture is dropped. A format change goes through the same start path
 * again, with the stored source name and callbacks.
 */
#include "audio/CoreAudio.h"

#include "core/Logging.h"

#include <QMetaObject>
#include <QPointer>

CAAudioDeviceList::CAAudioDeviceList(AudioDeviceControl& control, bool areInputs)
    : control_(control), areInputs_(areInputs)
{
    loadDevices();
}

// Replaces the earlier list, so it can be called again to refresh. For outputs it holds the
// default sink alone, or nothing when there is none or it has no channels.
void CAAudioDeviceList::loadDevices()
{
    devices_.clear();
    if (areInputs_) {
        for (const AudioSourceInfo& s : control_.inputSources())
            if (s.channels >= 1)
                devices_.push_back({s.description, s.index, s.name});
    } else if (const auto sink = control_.defaultOutputSink(); sink && sink->channels >= 1) {
        devices_.push_back({sink->description, sink->index, sink->name});
    }
}

// When no source matches, the name is kept but index, rate and channel count stay 0.
CAAudioDevice::CAAudioDevice(AudioDeviceControl& control, const QString& uniqueName) : uniqueName_(uniqueName)
{
    if (uniqueName.isEmpty())
        return;
    for (const AudioSourceInfo& s : control.inputSources())
        if (s.name == uniqueName) {
            identifier_ = s.index;
            name_ = s.description;
            sampleRate_ = s.sampleRate;
            channels_ = s.channels;
            return;
        }
}

std::unique_ptr<CASession> CASession::create(AudioCaptureProvider& provider, const QString& sourceName,
                                             CoreAudioSampleCallback callback,
                                             std::function<void(const QString&)> onFailure, QString* error)
{
    CaptureCallbacks callbacks;
    callbacks.onData = std::move(callback);
    callbacks.onFailure = std::move(onFailure);
    CaptureOpenResult opened = provider.openInputUnit(sourceName, std::move(callbacks));
    if (!opened.stream) {
        if (error)
            *error = opened.message.isEmpty() ? QStringLiteral("The input could not be opened") : opened.message;
        return nullptr;
    }
    // The session is built only once a stream exists, so a returned session is running.
    std::unique_ptr<CASession> session(new CASession());
    session->stream_ = std::move(opened.stream);
    return session;
}

CASession::~CASession()
{
    stop();
}

void CASession::stop()
{
    // Dropping the stream makes a second call harmless, such as the destructor's after an explicit
    // stop.
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
}

CoreAudioManager::CoreAudioManager(AudioCaptureProvider& provider, AudioDeviceControl& control, QObject* parent)
    : QObject(parent), provider_(provider), control_(control)
{
    connect(&control_, &AudioDeviceControl::sourceFormatChanged, this, &CoreAudioManager::streamFormatChanged);
}

CoreAudioManager::~CoreAudioManager()
{
    stop();
}

std::optional<QString> CoreAudioManager::start(const QString& sourceName, CoreAudioSampleCallback callback,
                                               std::function<void(const QString&)> onFailure)
{
    // The old capture ends before the new one opens, so the two never run side by side under this
    // manager.
    endSession();
    requestedSource_ = sourceName;
    callback_ = std::move(callback);
    onFailure_ = std::move(onFailure);
    // Ties the failure handler to this start. The first start gets 2, as endSession already
    // counted to 1; a stop then makes it 3, and a late failure tagged 2 no longer matches.
    const quint64 generation = ++generation_;
    QPointer<CoreAudioManager> self(this);
    QString error;
    // Passes a copy of the callback, keeping callback_ for a restart.
    caSession_ = CASession::create(
        provider_, sourceName, callback_,
        [self, generation](const QString& reason) {
            if (CoreAudioManager* target = self.data())
                QMetaObject::invokeMethod(target, [self, generation, reason] {
                // Checked when the queued call runs, not when the failure happens. The session
                // test also drops a failure raised during an open that did not succeed, which
                // start has already returned as its error.
                if (self && self->generation_ == generation && self->caSession_)
                    self->reportFailure(reason);
            }, Qt::QueuedConnection);
        },
        &error);
    if (!caSession_) {
        qCCritical(lcAudio).noquote() << "Could not start the audio input:" << error;
        return error;
    }
    return std::nullopt;
}

void CoreAudioManager::stop()
{
    endSession();
}

void CoreAudioManager::endSession()
{
    ++generation_;
    caSession_.reset();
}

void CoreAudioManager::reportFailure(const QString& reason)
{
    qCCritical(lcAudio).noquote() << "Audio input failed:" << reason;
    // Ends the session before telling the owner, so the callback finds isRunning() false.
    endSession();
    if (onFailure_)
        onFailure_(reason);
}

void CoreAudioManager::streamFormatChanged(const QString& sourceName)
{
    // Compares with the device actually opened, since the requested name may be empty for the
    // default input.
    if (!caSession_ || caSession_->deviceID() != sourceName)
        return;
    // The stream keeps the format it was opened with; open it again on the new one.
    qCInfo(lcAudio).noquote() << "Input format of" << sourceName << "changed, restarting capture";
    // This copy stays valid while it runs, even if the callback starts a new capture and thereby
    // replaces onFailure_.
    const auto failure = onFailure_;
    if (auto error = start(requestedSource_, callback_, onFailure_)) {
        if (failure)
            failure(*error);
    }
}
