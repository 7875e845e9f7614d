#pragma once

// The small libatspi calls the element questions are made of, each within a request.
// Internal to the AT-SPI backend.

#include "platform/accessibility/AccessibleTypes.h"
#include "platform/accessibility/GObjectRef.h"

#include <memory>

#include <atspi/atspi.h>

namespace atspi_backend {

using AccessibleRef = GObjectRef<AtspiAccessible>;

// Memory libatspi hands over to be released with g_free.
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
template <typename T> using GMemory = std::unique_ptr<T, GFree>;

QString takeString(gchar* s);
StateSet statesOf(AtspiAccessible* a);
// Whether the element has the interface (Action, Collection, Component, Document, Text).
bool hasInterface(AtspiAccessible* a, const char* name);
AccessibleRef childAt(AtspiAccessible* parent, int index, GError** error);

} // namespace atspi_backend
