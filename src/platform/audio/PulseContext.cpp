/*
 * Keeps one connection to the sound server on a threaded main loop and rebuilds it on demand.
 * Callers hold the loop's lock, get a context from readyContext(), start an operation and pass it
 * to wait(), which sleeps until a callback signals. Callbacks run on the loop's own thread.
 */
#include "platform/audio/PulseContext.h"

#include "core/Logging.h"

PulseContext& PulseContext::standard()
{
    static PulseContext* instance = new PulseContext(); // lives until the process ends
    return *instance;
}

PulseContext::PulseContext()
{
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
}

PulseContext::~PulseContext()
{
    // The loop's thread ends first, so no callback can run while the context is torn down. The
    // caller must not hold the lock here.
    pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
}

void PulseContext::stateCallback(pa_context*, void* self)
{
    static_cast<PulseContext*>(self)->signal();
}

void PulseContext::subscribeCallback(pa_context*, pa_subscription_event_type_t t, uint32_t idx, void* self)
{
    auto* me = static_cast<PulseContext*>(self);
    if (me->subscriber_)
        me->subscriber_(t, idx);
}

void PulseContext::setSubscriber(std::function<void(pa_subscription_event_type_t, uint32_t)> subscriber)
{
    Lock lock(*this);
    subscriber_ = std::move(subscriber);
    // Connects right away, since events arrive only through a live, subscribed context.
    readyContext();
}

pa_context* PulseContext::readyContext()
{
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
        return context_;
    // A context that has failed or ended cannot connect again, so it is replaced. This also
    // discards one left by a failed attempt below.
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sayloft");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.sayloft");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Sayloft", props);
    pa_proplist_free(props);
    if (!context_)
        return nullptr;
    pa_context_set_state_callback(context_, &PulseContext::stateCallback, this);
    pa_context_set_subscribe_callback(context_, &PulseContext::subscribeCallback, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        qCCritical(lcPlatform).noquote() << "Could not connect to the sound server:"
                                         << pa_strerror(pa_context_errno(context_));
        return nullptr;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            qCCritical(lcPlatform).noquote()
                << "Could not connect to the sound server:" << pa_strerror(pa_context_errno(context_));
            return nullptr;
        }
        // Releases the lock while sleeping, which lets the loop's thread advance the state;
        // stateCallback then wakes this loop.
        pa_threaded_mainloop_wait(loop_);
    }
    // A subscription belongs to its context, so each new connection has to subscribe again.
    const auto mask
        = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr))
        pa_operation_unref(op);
    return context_;
}

void PulseContext::wait(pa_operation* op)
{
    if (!op)
        return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        // On a lost connection the reply may never come, so the operation is cancelled; callers
        // then see their results unfilled.
        if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            pa_operation_cancel(op);
            break;
        }
        // Any signal wakes this, including one meant for another waiter, so the operation's state
        // is checked again each time.
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
}
