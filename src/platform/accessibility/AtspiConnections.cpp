#include "platform/accessibility/AtspiConnections.h"

#include <dbus/dbus.h>

namespace atspi_backend {

namespace {

// Marks a connection moved (per connection, so a new one at a freed one's address is not
// taken for it).
dbus_int32_t movedSlot = -1;
// Held for the process once read: libatspi keeps its desktop for the process too.
AtspiAccessible* knownDesktop = nullptr;

void keepOnAccessibilityThread(DBusConnection* connection)
{
    if (movedSlot < 0 && !dbus_connection_allocate_data_slot(&movedSlot))
        return;
    if (!connection || dbus_connection_get_data(connection, movedSlot))
        return;
    atspi_dbus_connection_setup_with_g_main(connection, accessibilityContext());
    dbus_connection_set_data(connection, movedSlot, connection, nullptr);
}

DBusConnection* connectionOf(AtspiAccessible* a)
{
    const auto* object = reinterpret_cast<const AtspiObject*>(a);
    return object && object->app ? object->app->bus : nullptr;
}

} // namespace

GMainContext* accessibilityContext()
{
    static GMainContext* context = g_main_context_new(); // lives for the process
    return context;
}

void keepConnectionsOnAccessibilityThread()
{
    if (!knownDesktop)
        return;
    keepOnAccessibilityThread(connectionOf(knownDesktop)); // the bus
    if (!knownDesktop->children)
        return;
    for (guint i = 0; i < knownDesktop->children->len; ++i)
        keepOnAccessibilityThread(
            connectionOf(static_cast<AtspiAccessible*>(g_ptr_array_index(knownDesktop->children, i))));
}

void keepConnectionOnAccessibilityThread(AtspiAccessible* a)
{
    keepOnAccessibilityThread(connectionOf(a));
}

void noteDesktop(AtspiAccessible* desktop)
{
    if (!knownDesktop && desktop)
        knownDesktop = static_cast<AtspiAccessible*>(g_object_ref(desktop));
}

} // namespace atspi_backend
