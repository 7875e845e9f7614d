#include "platform/accessibility/AtspiFocusEvents.h"

#include "platform/accessibility/AtspiConnections.h"
#include "platform/accessibility/AtspiRequest.h"

#include <QMutex>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace atspi_backend {

namespace {

// Follows the focus events of the bus. Its thread iterates the GLib context that
// libatspi's connections are attached to, so that their messages (events and cache
// updates) are handled under the lock rather than by whichever thread runs the default
// context (the main thread's Qt event loop).
class FocusEvents {
public:
    ~FocusEvents() { stop(); }

    void start()
    {
        std::call_once(started_, [this] {
            context_ = accessibilityContext();
            running_ = true;
            thread_ = std::thread([this] { run(); });
        });
    }

    // Runs task on this thread, under the request lock, in the order posted and before
    // the messages of the bus waiting to be handled.
    void post(std::function<void()> task)
    {
        start();
        GSource* source = g_idle_source_new();
        // Ahead of the bus's messages: a program that floods the bus with events (a
        // browser as it starts) must not hold back the reads a dictation waits for.
        g_source_set_priority(source, G_PRIORITY_HIGH);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        g_source_attach(source, context_);
        g_source_unref(source);
    }

    bool isCurrent() const { return running_ && std::this_thread::get_id() == thread_.get_id(); }

    AccessibleElement focused(qint64 pid)
    {
        AccessibleElement element;
        {
            QMutexLocker lock(&mapMutex_);
            const auto it = focused_.find(pid);
            if (it != focused_.end())
                element = it->second;
        }
        if (!element)
            return {};
        const auto states = element.states();
        if (states.ok() && states.value().has(AccessibleState::focused))
            return element;
        forget(pid, element);
        return {};
    }

    void note(qint64 pid, AccessibleElement element)
    {
        // The replaced handle is released outside the map's lock: releasing takes the
        // request lock, which the event handler holds while it takes the map's.
        {
            QMutexLocker lock(&mapMutex_);
            std::swap(focused_[pid], element);
        }
    }

    void forget(qint64 pid, const AccessibleElement& element)
    {
        AccessibleElement removed;
        {
            QMutexLocker lock(&mapMutex_);
            const auto it = focused_.find(pid);
            if (it != focused_.end() && it->second == element) {
                removed = std::move(it->second);
                focused_.erase(it);
            }
        }
    }

private:
    static void onEvent(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<FocusEvents*>(data);
        if (event->source) {
            const bool gained = g_str_has_prefix(event->type, "focus:") || event->detail1 != 0;
            keepConnectionOnAccessibilityThread(event->source);
            const guint pid = atspi_accessible_get_process_id(event->source, nullptr);
            AccessibleElement element = makeElement(AccessibleRef::retain(event->source));
            if (pid > 0) {
                if (gained)
                    self->note(qint64(pid), std::move(element));
                else
                    self->forget(qint64(pid), element);
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    void run()
    {
        GMainContext* context = context_;
        GObjectRef<AtspiEventListener> listener;
        {
            // Without the bus the thread still runs the tasks posted to it.
            const auto lock = AtspiRequest::lockOnly();
            if (lock.hasBus()) {
                atspi_set_main_context(context);
                listener = GObjectRef<AtspiEventListener>::adopt(
                    atspi_event_listener_new(&FocusEvents::onEvent, this, nullptr));
                for (const char* type : {"object:state-changed:focused", "focus:"})
                    atspi_event_listener_register(listener.get(), type, nullptr);
            }
        }
        g_main_context_acquire(context);
        std::vector<GPollFD> fds(16);
        while (running_) {
            gint priority = 0;
            gint timeout = -1;
            int count = 0;
            {
                const auto lock = AtspiRequest::lockOnly();
                g_main_context_prepare(context, &priority);
                while ((count = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size())))
                       > int(fds.size()))
                    fds.resize(size_t(count));
            }
            // Wakes at least five times a second to see whether to stop.
            g_poll(fds.data(), guint(count), timeout < 0 || timeout > 200 ? 200 : timeout);
            const auto lock = AtspiRequest::lockOnly();
            if (g_main_context_check(context, priority, fds.data(), count))
                g_main_context_dispatch(context);
        }
        g_main_context_release(context);
        const auto lock = AtspiRequest::lockOnly();
        if (listener) {
            atspi_event_listener_deregister(listener.get(), "object:state-changed:focused", nullptr);
            atspi_event_listener_deregister(listener.get(), "focus:", nullptr);
            listener.reset();
        }
    }

    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        QMutexLocker lock(&mapMutex_);
        focused_.clear();
    }

    std::once_flag started_;
    GMainContext* context_ = nullptr;
    std::atomic<bool> running_{false};
    std::thread thread_;
    QMutex mapMutex_;
    std::unordered_map<qint64, AccessibleElement> focused_;
};

FocusEvents& focusEvents()
{
    static FocusEvents events;
    return events;
}
} // namespace

void startFocusEvents()
{
    focusEvents().start();
}

void postToAccessibilityThread(std::function<void()> task)
{
    focusEvents().post(std::move(task));
}

bool onAccessibilityThread()
{
    return focusEvents().isCurrent();
}

AccessibleElement focusedElementOf(qint64 pid)
{
    focusEvents().start();
    return focusEvents().focused(pid);
}

void noteFocusedElement(qint64 pid, AccessibleElement element)
{
    focusEvents().note(pid, std::move(element));
}

void releaseOnAccessibilityThread(AccessibleRef a)
{
    auto held = std::make_shared<AccessibleRef>(std::move(a));
    focusEvents().post([held] { held->reset(); });
}

} // namespace atspi_backend
