#include "platform/accessibility/AtspiRequest.h"

#include "platform/accessibility/Accessible.h"
#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiConnections.h"
#include "platform/accessibility/AtspiFocusEvents.h"

#include <algorithm>

namespace atspi_backend {

std::atomic<int> defaultTimeoutMs{1500};

namespace {
QRecursiveMutex atspiMutex;
int appliedTimeoutMs = -1;
bool atspiReady = false;

// Under the lock.
bool ensureAtspi()
{
    if (!atspiReady) {
        const int rc = atspi_init();
        atspiReady = (rc == 0 || rc == 1); // 1: already initialised
        if (atspiReady) {
            // At once, under the lock: the bus's messages are never handled by the main thread.
            atspi_set_main_context(accessibilityContext());
            startFocusEvents();
        }
    }
    return atspiReady;
}

// Under the lock: the time-out of the calls that follow, for every application alike.
void applyTimeout(int ms)
{
    if (ms != appliedTimeoutMs) {
        // No start-up grace: libatspi would otherwise let every request to a program it
        // met less than that long ago wait that long (up to the grace itself), whatever
        // time-out was asked, and a first contact would hold the lock for seconds.
        atspi_set_timeout(ms, 0);
        appliedTimeoutMs = ms;
    }
}
} // namespace

AtspiRequest::AtspiRequest(int timeoutMs)
    : timeoutMs_(timeoutMs)
{
    if (AccessibilityDeadline::hasExpired())
        return;
    lock_ = std::unique_lock(atspiMutex);
    ensureAtspi();
}

AtspiRequest::AtspiRequest()
    : lock_(atspiMutex)
{
}

AtspiRequest::~AtspiRequest()
{
    // What the request's calls and the messages handled meanwhile opened is moved before
    // the lock goes.
    if (lock_.owns_lock() && atspiReady)
        keepConnectionsOnAccessibilityThread();
}

bool AtspiRequest::hasBus() const
{
    return ensureAtspi();
}

void AtspiRequest::cutTimeout(bool mayWaitTwice) const
{
    const QDeadlineTimer deadline = AccessibilityDeadline::current();
    if (deadline.isForever()) {
        applyTimeout(timeoutMs_);
        return;
    }
    const qint64 left = deadline.remainingTime();
    applyTimeout(int(std::clamp<qint64>(mayWaitTwice ? left / 2 : left, 1, std::max(timeoutMs_, 1))));
}

void AtspiRequest::setTarget(AtspiAccessible* a)
{
    target_ = a;
    keepConnectionOnAccessibilityThread(a);
    cutTimeout(waitsTwice(a));
}

bool AtspiRequest::inTime() const
{
    if (AccessibilityDeadline::hasExpired())
        return false;
    cutTimeout(waitsTwice(target_));
    return true;
}

bool waitsTwice(AtspiAccessible* a)
{
    // libatspi waits in a loop of its own over a connection without a unique name (an
    // application's private one), and at once over the bus.
    const auto* object = reinterpret_cast<const AtspiObject*>(a);
    return object && object->app && object->app->bus && !dbus_bus_get_unique_name(object->app->bus);
}

AtspiError Error::take()
{
    const AtspiError e = atspiErrorForDBusMessage(QString::fromUtf8(error_->message));
    g_clear_error(&error_);
    return e;
}

} // namespace atspi_backend
