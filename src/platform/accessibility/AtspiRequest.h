#pragma once

// One request to libatspi, from its start to its end: the lock, the time-out of its calls
// and the errors they set. Internal to the AT-SPI backend.

#include "platform/accessibility/AccessibleTypes.h"

#include <QRecursiveMutex>
#include <atomic>
#include <mutex>

#include <atspi/atspi.h>

namespace atspi_backend {

extern std::atomic<int> defaultTimeoutMs;

// libatspi is not thread-safe: a request holds its lock while it lives, so that one
// request of any thread runs at a time (a request may make another within it, on the
// same thread). A request starts only within the calling thread's AccessibilityDeadline,
// and each call it makes waits at most its time-out, cut to what is left of that
// deadline. Over an application's private connection (browsers, GTK programs) libatspi
// may wait for an answer up to twice its time-out: it waits the whole time-out again
// after any other message that comes in meanwhile (a late answer to an earlier request),
// so within a deadline such a call gets half of what is left.
class AtspiRequest {
public:
    // Takes the lock and initialises libatspi, unless the deadline has passed: then the
    // request has not started and nothing may be asked.
    explicit AtspiRequest(int timeoutMs);
    // The lock alone, whatever the deadline, with libatspi's time-out left as it is: for
    // what makes no request of its own (the handling of the bus's messages, the release
    // of a reference).
    static AtspiRequest lockOnly() { return AtspiRequest(); }
    ~AtspiRequest();
    AtspiRequest(const AtspiRequest&) = delete;
    AtspiRequest& operator=(const AtspiRequest&) = delete;

    bool started() const { return lock_.owns_lock(); }
    // Initialises libatspi once; false without the accessibility bus.
    bool hasBus() const;
    // The time-out of the calls that follow: mayWaitTwice for a connection over which
    // libatspi may wait twice, or one not known yet.
    void cutTimeout(bool mayWaitTwice) const;
    // The calls that follow go to the application of a: the time-out for its connection.
    void setTarget(AtspiAccessible* a);
    // Before each further call of a request that makes several: the time-out cut again to
    // what is left of the deadline, so that the calls together keep to it; false once it
    // has passed (nothing more is asked).
    bool inTime() const;

private:
    AtspiRequest();

    int timeoutMs_ = 0;
    AtspiAccessible* target_ = nullptr;
    std::unique_lock<QRecursiveMutex> lock_;
};

// Whether libatspi's calls to the application of this object may wait twice their
// time-out.
bool waitsTwice(AtspiAccessible* a);

// Collects the GError of one call, cleared at the end of its scope.
class Error {
public:
    ~Error() { g_clear_error(&error_); }
    GError** out() { return &error_; }
    bool isSet() const { return error_ != nullptr; }
    AtspiError take();

private:
    GError* error_ = nullptr;
};

// The answer of a read: get(GError**) gives the value (or an error of its own), unless
// the call it makes sets an error, which is then the answer. get asks nothing more once
// a call has set one.
template <typename T, typename Get> AtspiResult<T> answerOf(Get&& get)
{
    Error err;
    AtspiResult<T> answer = get(err.out());
    if (err.isSet())
        return err.take();
    return answer;
}

} // namespace atspi_backend
