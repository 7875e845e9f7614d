#pragma once

// The handles of libatspi's objects. Internal to the AT-SPI backend.

#include "platform/accessibility/Accessible.h"
#include "platform/accessibility/AtspiCalls.h"

namespace atspi_backend {

// A handle of a libatspi object, whose questions use timeoutMs (0: the default).
AccessibleElement makeElement(AccessibleRef a, int timeoutMs = 0);
bool isAtspiElement(const AccessibleElement& element);

} // namespace atspi_backend
