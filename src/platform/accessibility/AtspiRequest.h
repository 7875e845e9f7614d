#pragma once

// What every AT-SPI request of the backend shares: libatspi's lock and time-out, and the
// small reads the element questions are made of. Internal to the AT-SPI backend.

#include "platform/accessibility/Accessible.h"
#include "platform/accessibility/GObjectRef.h"

#include <QRecursiveMutex>
#include <atomic>

#include <atspi/atspi.h>

namespace atspi_backend {

using AccessibleRef = GObjectRef<AtspiAccessible>;

extern QRecursiveMutex atspiMutex; // libatspi is not thread-safe: one request at a time
extern std::atomic<int> defaultTimeoutMs;

// Under the lock: initialises libatspi once; false without the accessibility bus.
bool ensureAtspi();
// Under the lock: the time-out of the requests that follow, for every application alike.
void applyTimeout(int ms);
// Under the lock: a request's time-out of ms, cut to what is left of the calling thread's
// AccessibilityDeadline. Over an application's private connection (browsers, GTK
// programs) libatspi may wait for an answer up to twice its time-out: it waits the whole
// time-out again after any other message that comes in meanwhile (a late answer to an
// earlier request), so within a deadline such a request gets half of what is left.
void applyBoundedTimeout(int ms, bool waitsTwice);
// Whether libatspi's requests to the application of this object may wait twice their
// time-out (see applyBoundedTimeout).
bool waitsTwice(AtspiAccessible* a);

// Collects a GError of one request.
class Error {
public:
    ~Error() { g_clear_error(&error_); }
    GError** out() { return &error_; }
    bool isSet() const { return error_ != nullptr; }
    AtspiError take();

private:
    GError* error_ = nullptr;
};

QString takeString(gchar* s);
StateSet statesOf(AtspiAccessible* a);
// Whether the element has the interface (Action, Collection, Component, Document, Text).
bool hasInterface(AtspiAccessible* a, const char* name);
AccessibleRef childAt(AtspiAccessible* parent, int index, GError** error);

// Gives a reference back on the accessibility thread: releasing takes the request lock,
// which a request to a slow program may hold for long.
void releaseOnAccessibilityThread(AccessibleRef a);

// A handle of a libatspi object, whose questions use timeoutMs (0: the default).
AccessibleElement makeElement(AccessibleRef a, int timeoutMs = 0);
bool isAtspiElement(const AccessibleElement& element);

} // namespace atspi_backend
