#pragma once

#include "core/ServiceLocator.h"

#include <pulse/pulseaudio.h>

#include <QString>
#include <functional>
#include <mutex>

// One connection to the sound server on its own threaded main loop, shared by the
// device control and the record streams. Reconnects on demand after the server went away.
class PulseContext : public ServiceLocator<PulseContext> {
public:
    PulseContext();
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Locks the main loop for the lifetime of the guard.
    class Lock {
    public:
        explicit Lock(PulseContext& c)
            : c_(c)
        {
            pa_threaded_mainloop_lock(c_.loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(c_.loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseContext& c_;
    };

    // With the lock held: a ready context, connecting first when needed; none on failure.
    pa_context* readyContext();
    pa_threaded_mainloop* loop() const { return loop_; }
    // The current context as it is, without connecting (for the loop thread).
    pa_context* currentContext() const { return context_; }

    // With the lock held: waits until op completes (or the context fails), then unrefs it.
    void wait(pa_operation* op);
    // Wakes a waiter; called from callbacks on the loop thread.
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // Called on the loop thread for every subscription event (with the lock held).
    void setSubscriber(std::function<void(pa_subscription_event_type_t, uint32_t)> subscriber);

private:
    friend ServiceLocator<PulseContext>;
    static PulseContext& standard();
    static void stateCallback(pa_context* c, void* self);
    static void subscribeCallback(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::function<void(pa_subscription_event_type_t, uint32_t)> subscriber_;
};
