#pragma once

// The thread that follows the bus's focus events: it also serves libatspi's connections
// and runs the tasks posted to the accessibility thread. Internal to the AT-SPI backend.

#include "platform/accessibility/AtspiNode.h"

#include <functional>

namespace atspi_backend {

// Starts the thread (once); later calls do nothing.
void startFocusEvents();
// Runs task on the thread, under the request lock, in the order posted.
void postToAccessibilityThread(std::function<void()> task);
bool onAccessibilityThread();
// The element of the process that the events (or a noteFocusedElement) named as
// focused, checked to still have the focus; null otherwise.
AccessibleElement focusedElementOf(qint64 pid);
void noteFocusedElement(qint64 pid, AccessibleElement element);
// Gives a reference back on the thread: releasing takes the request lock, which a request
// to a slow program may hold for long.
void releaseOnAccessibilityThread(AccessibleRef a);

} // namespace atspi_backend
