#pragma once

#include "platform/accessibility/AXNode.h"

// AT-SPI2 (libatspi) on the session's accessibility bus. Requests of all threads are
// serialised; each uses the messaging time-out of its element (default 1.5 s).
class AtspiAccessibilityService : public AccessibilityService {
public:
    AXUIElement applicationElement(qint64 pid) override;
    bool isEnabled() override;
    bool setEnabled(bool enabled) override;

    // Default messaging time-out of every element, in seconds.
    static void setDefaultTimeout(float seconds);
};

// Maps a libatspi/D-Bus error text to the result code the callers tell apart.
AXError axErrorForDBusMessage(const QString& message);
