/*
 * Lists input sources, reads and sets volume and mute, and reports device changes by turning
 * PulseAudio's asynchronous queries into blocking calls. A method takes the lock of the shared
 * main loop, gets a ready context, starts an operation with a small result struct on its own
 * stack, and waits; the matching callback fills the struct on the loop thread and signals. Changes
 * travel the other way: a subscriber installed by the constructor runs on the loop thread and
 * queues the signals to the object's own thread.
 */
#include "platform/audio/PulseDeviceControl.h"

#include "platform/audio/PulseContext.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// sources leaves out the monitors of outputs, while specs, keyed by source name, covers every
// source reported.
struct SourceList {
    PulseContext* ctx = nullptr;
    QList<AudioDevice> sources;
    QHash<QString, pa_sample_spec> specs;
};

struct SinkQuery {
    PulseContext* ctx = nullptr;
    std::optional<AudioSinkInfo> info;
    pa_cvolume volume{};
    bool mute = false;
};

struct ServerQuery {
    PulseContext* ctx = nullptr;
    QString defaultSink;
    QString defaultSource;
};

struct Success {
    PulseContext* ctx = nullptr;
    bool ok = false;
};

void successCallback(pa_context*, int success, void* data)
{
    auto* s = static_cast<Success*>(data);
    s->ok = success != 0;
    s->ctx->signal();
}

void serverCallback(pa_context*, const pa_server_info* info, void* data)
{
    auto* q = static_cast<ServerQuery*>(data);
    if (info) {
        q->defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        q->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    q->ctx->signal();
}

// Called once per source and then once more with eol set, positive at the end of the list and
// negative on an error. Only that last call wakes the waiter.
void sourceCallback(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* list = static_cast<SourceList*>(data);
    if (eol || !info) {
        list->ctx->signal();
        return;
    }
    list->specs.insert(QString::fromUtf8(info->name), info->sample_spec);
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return; // the monitor of an output is not a microphone
    AudioDevice s;
    s.id = info->index;
    s.uniqueID = QString::fromUtf8(info->name);
    s.name = QString::fromUtf8(info->description ? info->description : info->name);
    s.channels = info->sample_spec.channels;
    s.sampleRate = int(info->sample_spec.rate);
    list->sources.append(s);
}

// A lookup by name yields at most one sink before the eol call. An unknown name leaves info empty,
// which querySink() tests.
void sinkCallback(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* q = static_cast<SinkQuery*>(data);
    if (eol || !info) {
        q->ctx->signal();
        return;
    }
    AudioSinkInfo s;
    s.index = info->index;
    s.name = QString::fromUtf8(info->name);
    s.description = QString::fromUtf8(info->description ? info->description : info->name);
    s.channels = info->channel_map.channels;
    s.monitorSourceName = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
    q->info = s;
    q->volume = info->volume;
    q->mute = info->mute != 0;
}

// Limits v to 0..1, so no caller can amplify beyond PA_VOLUME_NORM, which is 65536: 0.5 becomes
// 32768 and 1.7 becomes 65536.
pa_volume_t toPulseVolume(float v)
{
    const double clamped = std::clamp(double(v), 0.0, 1.0);
    return pa_volume_t(std::lround(clamped * PA_VOLUME_NORM));
}

// Has no upper limit, since a sink can be set above its normal level elsewhere: 98304 gives 1.5,
// which toPulseVolume() would cut back to 65536.
float fromPulseVolume(pa_volume_t v)
{
    return float(double(v) / double(PA_VOLUME_NORM));
}

// Needs the lock held. The result is empty both without a connection and for an unknown sink, so
// callers cannot tell the two apart.
std::optional<SinkQuery> querySink(PulseContext& ctx, const QString& name)
{
    pa_context* c = ctx.readyContext();
    if (!c)
        return std::nullopt;
    SinkQuery q;
    q.ctx = &ctx;
    const QByteArray n = name.toUtf8();
    ctx.wait(pa_context_get_sink_info_by_name(c, n.constData(), &sinkCallback, &q));
    if (!q.info)
        return std::nullopt;
    return q;
}

} // namespace

PulseDeviceControl::PulseDeviceControl()
{
    // Remember each source's format so that a change of it can be told apart from other
    // changes (volume, port).
    auto formats = std::make_shared<QHash<quint32, pa_sample_spec>>();
    QPointer<PulseDeviceControl> self(this);
    // The subscriber may outlive this object, so it holds a QPointer and a share of formats
    // instead of capturing this.
    PulseContext::current().setSubscriber([self, formats](pa_subscription_event_type_t t, uint32_t idx) {
        const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            if (kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
                // Not readyContext(), which may have to connect: the loop thread cannot wait for
                // events that only it can process.
                pa_context* c = PulseContext::current().currentContext();
                if (c) {
                    // Asynchronous query: runs on the loop thread, compares the format.
                    struct Ctx {
                        QPointer<PulseDeviceControl> self;
                        std::shared_ptr<QHash<quint32, pa_sample_spec>> formats;
                    };
                    // On the heap because the reply arrives after this function has returned; the
                    // eol call, the last one for the query, deletes it.
                    auto* data = new Ctx{self, formats};
                    pa_operation* op = pa_context_get_source_info_by_index(
                        c, idx,
                        [](pa_context*, const pa_source_info* info, int eol, void* d) {
                            auto* ctx = static_cast<Ctx*>(d);
                            if (eol) {
                                delete ctx;
                                return;
                            }
                            if (!info)
                                return;
                            // A source without an entry counts as unchanged and is only recorded.
                            // If the entry says 48000 Hz and the reply 16000 Hz, changed is true
                            // and the new format replaces the old one.
                            auto it = ctx->formats->find(info->index);
                            const bool changed
                                = it != ctx->formats->end() && !pa_sample_spec_equal(&it.value(), &info->sample_spec);
                            ctx->formats->insert(info->index, info->sample_spec);
                            if (changed && ctx->self) {
                                const QString name = QString::fromUtf8(info->name);
                                // Queued, so that receivers run on the object's thread, where they
                                // may call methods that wait for the loop thread.
                                QMetaObject::invokeMethod(
                                    ctx->self.data(),
                                    [s = ctx->self, name] {
                                        if (s)
                                            emit s->sourceFormatChanged(name);
                                    },
                                    Qt::QueuedConnection);
                            }
                        },
                        data);
                    // Releasing the reference does not cancel the query. Without an operation the
                    // callback never runs, so data is freed here.
                    if (op)
                        pa_operation_unref(op);
                    else
                        delete data;
                }
            } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                formats->remove(idx);
            }
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            emit self->inputSourcesChanged();
                    },
                    Qt::QueuedConnection);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK) {
            // A server event can mean a new default source as well as a new default sink, so it
            // raises both signals.
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER && self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            emit self->inputSourcesChanged();
                    },
                    Qt::QueuedConnection);
            // A change of an existing sink, such as its volume or mute, is left out; added and
            // removed sinks count.
            if (self && (facility == PA_SUBSCRIPTION_EVENT_SERVER || kind != PA_SUBSCRIPTION_EVENT_CHANGE))
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            emit self->defaultOutputChanged();
                    },
                    Qt::QueuedConnection);
        }
    });
    // Seed the known formats.
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    // Without a connection formats stays empty, and a source is first recorded at its next change
    // event.
    if (pa_context* c = ctx.readyContext()) {
        SourceList list;
        list.ctx = &ctx;
        ctx.wait(pa_context_get_source_info_list(c, &sourceCallback, &list));
        for (const auto& s : list.sources)
            formats->insert(s.id, list.specs.value(s.uniqueID));
    }
}

QString PulseDeviceControl::defaultName(bool sink)
{
    PulseContext& ctx = PulseContext::current();
    pa_context* c = ctx.readyContext();
    if (!c)
        return {};
    ServerQuery q;
    q.ctx = &ctx;
    ctx.wait(pa_context_get_server_info(c, &serverCallback, &q));
    return sink ? q.defaultSink : q.defaultSource;
}

QList<AudioDevice> PulseDeviceControl::inputSources()
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    pa_context* c = ctx.readyContext();
    if (!c)
        return {};
    SourceList list;
    list.ctx = &ctx;
    ctx.wait(pa_context_get_source_info_list(c, &sourceCallback, &list));
    return list.sources;
}

std::optional<AudioDevice> PulseDeviceControl::defaultInputSource()
{
    QString name;
    {
        // The guard ends before inputSources() is called, because that method takes the lock
        // itself and waits under it.
        PulseContext::Lock lock(PulseContext::current());
        name = defaultName(false);
    }
    // A default source that is a monitor, or that vanished between the two queries, is not in the
    // list and gives no result.
    for (const auto& s : inputSources())
        if (s.uniqueID == name)
            return s;
    return std::nullopt;
}

// Looks the name up first, so that an unknown source or a monitor is answered with noDevice and a
// refused request with failed.
AudioDeviceControl::Result PulseDeviceControl::setSourceVolume(const QString& sourceName, float volume)
{
    const auto sources = inputSources();
    auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.uniqueID == sourceName; });
    if (it == sources.end())
        return Result::noDevice;
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    pa_context* c = ctx.readyContext();
    if (!c)
        return Result::failed;
    pa_cvolume v;
    // Gives every channel the same level: two channels at 0.5 are both set to 32768. A valid
    // volume needs at least one channel.
    pa_cvolume_set(&v, uint8_t(std::max(1, it->channels)), toPulseVolume(volume));
    Success s;
    s.ctx = &ctx;
    const QByteArray n = sourceName.toUtf8();
    ctx.wait(pa_context_set_source_volume_by_name(c, n.constData(), &v, &successCallback, &s));
    return s.ok ? Result::ok : Result::failed;
}

std::optional<AudioSinkInfo> PulseDeviceControl::defaultOutputSink()
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    const QString name = defaultName(true);
    if (name.isEmpty())
        return std::nullopt;
    auto q = querySink(ctx, name);
    if (!q)
        return std::nullopt;
    return q->info;
}

std::optional<QVector<float>> PulseDeviceControl::sinkChannelVolumes(const QString& sinkName)
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    auto q = querySink(ctx, sinkName);
    if (!q)
        return std::nullopt;
    QVector<float> out;
    for (int i = 0; i < q->volume.channels; ++i)
        out.append(fromPulseVolume(q->volume.values[i]));
    return out;
}

// The server takes the volumes of all channels together, so the current set is read, one value
// replaced and the whole set written back. From 65536 and 65536, setting channel 1 to 0.25 gives
// 65536 and 16384.
AudioDeviceControl::Result PulseDeviceControl::setSinkChannelVolume(const QString& sinkName, int channel, float volume)
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    auto q = querySink(ctx, sinkName);
    if (!q)
        return Result::noDevice;
    if (channel < 0 || channel >= q->volume.channels)
        return Result::unsupported;
    pa_cvolume v = q->volume;
    v.values[channel] = toPulseVolume(volume);
    Success s;
    s.ctx = &ctx;
    const QByteArray n = sinkName.toUtf8();
    // Fetched again because the connection may have failed while querySink() waited.
    pa_context* c = ctx.readyContext();
    if (!c)
        return Result::failed;
    ctx.wait(pa_context_set_sink_volume_by_name(c, n.constData(), &v, &successCallback, &s));
    return s.ok ? Result::ok : Result::failed;
}

std::optional<bool> PulseDeviceControl::sinkMute(const QString& sinkName)
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    auto q = querySink(ctx, sinkName);
    if (!q)
        return std::nullopt;
    return q->mute;
}

// Sends the request without querying the sink first, so a request that does not succeed is
// reported as noDevice.
AudioDeviceControl::Result PulseDeviceControl::setSinkMute(const QString& sinkName, bool mute)
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    pa_context* c = ctx.readyContext();
    if (!c)
        return Result::failed;
    Success s;
    s.ctx = &ctx;
    const QByteArray n = sinkName.toUtf8();
    ctx.wait(pa_context_set_sink_mute_by_name(c, n.constData(), mute ? 1 : 0, &successCallback, &s));
    return s.ok ? Result::ok : Result::noDevice;
}

// Tests access by opening a real record stream on the default source and closing it as soon as it
// is ready; no audio is read.
bool PulseDeviceControl::canOpenInputSource()
{
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    pa_context* c = ctx.readyContext();
    if (!c)
        return false;
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 16000, 1};
    pa_stream* stream = pa_stream_new(c, "Sayloft input check", &sampleFormat, nullptr);
    if (!stream)
        return false;
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* d) { static_cast<PulseContext*>(d)->signal(); }, &ctx);
    bool ok = false;
    if (pa_stream_connect_record(stream, nullptr, nullptr, PA_STREAM_NOFLAGS) == 0) {
        // Other operations on the shared loop can cause a wake-up too, so the state is read anew
        // after every wait.
        for (;;) {
            const pa_stream_state_t st = pa_stream_get_state(stream);
            if (st == PA_STREAM_READY) {
                ok = true;
                break;
            }
            if (!PA_STREAM_IS_GOOD(st))
                break;
            pa_threaded_mainloop_wait(ctx.loop());
        }
        pa_stream_disconnect(stream);
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
    return ok;
}

// Created at the first call, whose thread becomes the one the signals are emitted on, and never
// deleted, so no destructor runs at exit.
AudioDeviceControl& systemAudioDeviceControl()
{
    static PulseDeviceControl* instance = new PulseDeviceControl();
    return *instance;
}
