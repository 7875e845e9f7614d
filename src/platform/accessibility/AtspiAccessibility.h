#pragma once

#include "platform/accessibility/Accessible.h"

// AT-SPI2 (libatspi) on the session's accessibility bus. Requests of all threads are
// serialised; each uses the time-out of its element (default 1.5 s), cut to what is left
// of the calling thread's AccessibilityDeadline.
class AtspiAccessibilityService : public AccessibilityService {
public:
    AccessibleElement applicationElement(qint64 pid) override;
    bool isEnabled() override;
    bool setEnabled(bool enabled) override;
    bool isScreenReaderEnabled() override;
    bool setScreenReaderEnabled(bool enabled) override;
    void enableToolkitAccessibility() override;
    // Over the program's own connection to the bus, never through libatspi's lock.
    WindowExposure exposureOf(qint64 pid, QDeadlineTimer deadline) override;
    // Follows the bus's focus events on a thread of its own, from the first use of any
    // AT-SPI service on; that thread also serves libatspi's connections.
    AccessibleElement focusedElement(qint64 pid) override;
    void noteFocusedElement(qint64 pid, const AccessibleElement& element) override;
    // Tasks run on that same thread.
    void post(std::function<void()> task) override;
    bool onAccessibilityThread() const override;

    // Default time-out of every element, in milliseconds.
    static void setDefaultTimeout(int milliseconds);
};

// Maps a libatspi/D-Bus error text to the error the callers tell apart.
AtspiError atspiErrorForDBusMessage(const QString& message);
