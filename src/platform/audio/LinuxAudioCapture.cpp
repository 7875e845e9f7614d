/*
 * Connects the capture interface to its Linux backends: input units and output monitors become
 * PulseAudio record streams, while capture sessions go to Qt Multimedia. A monitor is first looked
 * up by asking the server for its default sink and then for that sink's monitor source.
 */
#include "platform/audio/AudioCapture.h"
#include "platform/audio/PulseContext.h"
#include "platform/audio/PulseRecordStream.h"
#include "platform/audio/QtCaptureSession.h"

namespace {

class LinuxAudioCaptureProvider final : public AudioCaptureProvider {
public:
    CaptureOpenResult openInputUnit(const QString& sourceName, CaptureCallbacks callbacks) override
    {
        return PulseRecordStream::open(sourceName, 0, 0, true, std::move(callbacks));
    }

    CaptureOpenResult openCaptureSession(const QString& deviceID, CaptureCallbacks callbacks) override
    {
        return QtCaptureSession::open(deviceID, std::move(callbacks));
    }

    bool hasCaptureDevice(const QString& deviceID) override { return QtCaptureSession::hasDevice(deviceID); }

    CaptureOpenResult openOutputMonitor(int sampleRate, int channels, CaptureCallbacks callbacks) override
    {
        const QString monitor = defaultSinkMonitor();
        if (monitor.isEmpty()) {
            CaptureOpenResult r;
            r.error = CaptureOpenError::noDevice;
            r.message = QStringLiteral("No default output");
            return r;
        }
        return PulseRecordStream::open(monitor, sampleRate, channels, false, std::move(callbacks));
    }

private:
    static QString defaultSinkMonitor()
    {
        PulseContext& ctx = PulseContext::current();
        // Held for both queries and released on return, before the record stream is opened.
        PulseContext::Lock lock(ctx);
        pa_context* c = ctx.readyContext();
        if (!c)
            return {};
        struct Q {
            PulseContext* ctx;
            QByteArray sink;
            QByteArray monitor;
        } q{&ctx, {}, {}};
        // The callback runs on the PulseAudio thread and writes into q on this stack, so the
        // function must not go on until the operation has ended.
        ctx.wait(pa_context_get_server_info(
            c,
            [](pa_context*, const pa_server_info* i, void* d) {
                auto* q = static_cast<Q*>(d);
                if (i && i->default_sink_name)
                    q->sink = i->default_sink_name;
                q->ctx->signal();
            },
            &q));
        if (q.sink.isEmpty())
            return {};
        ctx.wait(pa_context_get_sink_info_by_name(
            c, q.sink.constData(),
            [](pa_context*, const pa_sink_info* i, int eol, void* d) {
                auto* q = static_cast<Q*>(d);
                if (!eol && i && i->monitor_source_name)
                    q->monitor = i->monitor_source_name;
                // The callback runs once for the sink and again with eol set, or only with eol set
                // on an error; waking the waiter at the end covers both.
                if (eol)
                    q->ctx->signal();
            },
            &q));
        return QString::fromUtf8(q.monitor);
    }
};

} // namespace

AudioCaptureProvider& systemAudioCaptureProvider()
{
    static LinuxAudioCaptureProvider provider;
    return provider;
}
