/*
 * Opens a float record stream on a named or the default source, waits until it is ready, then
 * passes its fragments to the caller's callback on the main loop's thread. open() resolves the
 * source, connects and waits under the lock of the shared loop; the state callback wakes it until
 * ready_ is set and reports failures afterwards. stop() detaches both stream callbacks under the
 * same lock, so none of them runs once it has returned.
 */
#include "platform/audio/PulseRecordStream.h"

#include "platform/audio/PulseContext.h"

#include <algorithm>
#include <cstring>

namespace {

struct SourceQuery {
    PulseContext* ctx = nullptr;
    bool found = false;
    QString name;
    pa_sample_spec sampleFormat{};
};

void sourceInfoCallback(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* q = static_cast<SourceQuery*>(data);
    if (!eol && info) {
        q->found = true;
        q->name = QString::fromUtf8(info->name);
        q->sampleFormat = info->sample_spec;
    }
    if (eol)
        q->ctx->signal();
}

struct ServerQuery {
    PulseContext* ctx = nullptr;
    QByteArray source;
};

void serverInfoCallback(pa_context*, const pa_server_info* info, void* data)
{
    auto* q = static_cast<ServerQuery*>(data);
    if (info && info->default_source_name)
        q->source = info->default_source_name;
    q->ctx->signal();
}

} // namespace

CaptureOpenResult PulseRecordStream::open(const QString& sourceName, int rate, int channels, bool sumToMono,
                                          CaptureCallbacks callbacks)
{
    CaptureOpenResult result;
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    pa_context* c = ctx.readyContext();
    if (!c) {
        result.error = CaptureOpenError::notAvailable;
        result.message = QStringLiteral("The sound server is not running");
        return result;
    }
    QByteArray name = sourceName.toUtf8();
    if (name.isEmpty()) {
        ServerQuery sq;
        sq.ctx = &ctx;
        ctx.wait(pa_context_get_server_info(c, &serverInfoCallback, &sq));
        name = sq.source;
    }
    SourceQuery q;
    q.ctx = &ctx;
    if (!name.isEmpty())
        ctx.wait(pa_context_get_source_info_by_name(c, name.constData(), &sourceInfoCallback, &q));
    if (!q.found) {
        result.error = CaptureOpenError::noDevice;
        result.message = QStringLiteral("No input source named \"%1\"").arg(QString::fromUtf8(name));
        return result;
    }

    // Declared after the lock, so an early return destroys it while the lock is still held; stop()
    // then locks again, which PulseAudio's recursive main loop lock allows.
    std::unique_ptr<PulseRecordStream> me(new PulseRecordStream());
    me->callbacks_ = std::move(callbacks);
    me->device_ = q.name;
    me->sumToMono_ = sumToMono;
    // Zero or less takes the source's own value, and the server converts where the formats differ.
    // Rate 16000 and channels 0 on a stereo 48000 Hz source give 16000 Hz with 2 channels;
    // delivered_ then has 1 channel if sumToMono is set.
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, rate > 0 ? uint32_t(rate) : q.sampleFormat.rate,
                                uint8_t(channels > 0 ? channels : q.sampleFormat.channels)};
    if (!pa_sample_spec_valid(&sampleFormat)) {
        result.error = CaptureOpenError::notAvailable;
        result.message = QStringLiteral("Unsupported input format");
        return result;
    }
    me->sourceChannels_ = sampleFormat.channels;
    me->delivered_ = {int(sampleFormat.rate), sumToMono ? 1 : int(sampleFormat.channels)};
    me->stream_ = pa_stream_new(c, "Sayloft capture", &sampleFormat, nullptr);
    if (!me->stream_) {
        result.error = CaptureOpenError::notAvailable;
        result.message = QString::fromUtf8(pa_strerror(pa_context_errno(c)));
        return result;
    }
    pa_stream_set_state_callback(me->stream_, &PulseRecordStream::stateCallback, me.get());
    pa_stream_set_read_callback(me->stream_, &PulseRecordStream::readCallback, me.get());
    // About 20 ms fragments.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // 20000 microseconds at 48000 Hz are 960 frames; with two float channels that makes 960 * 8 =
    // 7680 bytes. The fields set to -1 leave the choice to the server.
    attr.fragsize = uint32_t(pa_usec_to_bytes(20000, &sampleFormat));
    // A named source is kept; the default one may follow the server to a new default.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (sourceName.isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(me->stream_, q.name.toUtf8().constData(), &attr, flags) < 0) {
        result.error = CaptureOpenError::notAvailable;
        result.message = QString::fromUtf8(pa_strerror(pa_context_errno(c)));
        return result;
    }
    for (;;) {
        const pa_stream_state_t st = pa_stream_get_state(me->stream_);
        if (st == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(st)) {
            result.error = CaptureOpenError::notAvailable;
            result.message = QString::fromUtf8(pa_strerror(pa_context_errno(c)));
            return result;
        }
        pa_threaded_mainloop_wait(ctx.loop());
    }
    // Set under the lock: failures up to here are returned by open(), later ones go to onFailure.
    // Data may reach onData before the caller has looked at the result.
    me->ready_ = true;
    result.stream = std::move(me);
    return result;
}

PulseRecordStream::~PulseRecordStream()
{
    stop();
}

// Must not be called from the stream's callbacks, since PulseAudio forbids taking the lock on the
// loop thread. A second call finds stream_ null and does nothing.
void PulseRecordStream::stop()
{
    if (!stream_)
        return;
    PulseContext& ctx = PulseContext::current();
    PulseContext::Lock lock(ctx);
    // Cleared first, so that the disconnect is not reported as a failure and no callback receives
    // a pointer to a destroyed object.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
        pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

// exchange() lets only the first failure through, so onFailure runs at most once per stream.
void PulseRecordStream::fail(const QString& reason)
{
    if (failed_.exchange(true))
        return;
    if (callbacks_.onFailure)
        callbacks_.onFailure(reason);
}

void PulseRecordStream::stateCallback(pa_stream* s, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (!me->ready_) {
        PulseContext::current().signal();
        return;
    }
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)
        me->fail(QStringLiteral("The input stream ended: %1")
                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(s))))));
}

void PulseRecordStream::readCallback(pa_stream* s, size_t, void* self)
{
    auto* me = static_cast<PulseRecordStream*>(self);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes means that the buffer is empty, and then nothing may be dropped. A hole is
        // different: data is null but bytes is not zero.
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            return;
        const int channels = std::max(1, me->sourceChannels_);
        const int frames = int(bytes / (sizeof(float) * size_t(channels)));
        if (frames > 0 && me->callbacks_.onData) {
            if (!data) {
                // A hole in the stream: deliver silence so that timing stays right.
                me->mono_.assign(size_t(frames) * size_t(me->delivered_.channels), 0.0f);
                me->callbacks_.onData(me->mono_.data(), frames, me->delivered_);
            } else if (me->sumToMono_) {
                const auto* in = static_cast<const float*>(data);
                // Channels are added, not averaged: 0.7 and 0.6 make 1.3, which is limited to 1.0.
                // The next fragment reuses mono_, so onData must not keep the pointer.
                me->mono_.resize(size_t(frames));
                for (int f = 0; f < frames; ++f) {
                    float sum = 0.0f;
                    for (int ch = 0; ch < channels; ++ch)
                        sum += in[size_t(f) * size_t(channels) + size_t(ch)];
                    me->mono_[size_t(f)] = std::clamp(sum, -1.0f, 1.0f);
                }
                me->callbacks_.onData(me->mono_.data(), frames, me->delivered_);
            } else {
                me->callbacks_.onData(static_cast<const float*>(data), frames, me->delivered_);
            }
        }
        // Without this the next peek would return the same fragment again. A pointer into the
        // fragment that onData received is invalid from here on.
        pa_stream_drop(s);
    }
}
