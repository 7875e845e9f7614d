#include "platform/accessibility/AtspiRequest.h"

#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiRoles.h"

#include <algorithm>

namespace atspi_backend {

QRecursiveMutex atspiMutex;
std::atomic<int> defaultTimeoutMs{1500};

namespace {
int appliedTimeoutMs = -1;
bool atspiReady = false;
} // namespace

bool ensureAtspi()
{
    if (!atspiReady) {
        const int rc = atspi_init();
        atspiReady = (rc == 0 || rc == 1); // 1: already initialised
    }
    return atspiReady;
}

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

void applyBoundedTimeout(int ms, bool twice)
{
    const QDeadlineTimer deadline = AccessibilityDeadline::current();
    if (deadline.isForever()) {
        applyTimeout(ms);
        return;
    }
    const qint64 left = deadline.remainingTime();
    applyTimeout(int(std::clamp<qint64>(twice ? left / 2 : left, 1, std::max(ms, 1))));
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

QString takeString(gchar* s)
{
    if (!s)
        return QString();
    QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

StateSet statesOf(AtspiAccessible* a)
{
    const auto set = GObjectRef<AtspiStateSet>::adopt(atspi_accessible_get_state_set(a));
    StateSet out;
    if (!set)
        return out;
    static const auto table = atspiStatesAskedAbout();
    for (const auto& [atspi, ours] : table)
        if (atspi_state_set_contains(set.get(), AtspiStateType(atspi)))
            out.add(ours);
    return out;
}

bool hasInterface(AtspiAccessible* a, const char* name)
{
    // One question at most (libatspi keeps the answer): the list of all interfaces asks
    // once for each interface it tests while no answer has come, each with the whole
    // time-out.
    using Get = gpointer (*)(AtspiAccessible*);
    static const std::pair<const char*, Get> getters[] = {
        {"Action", reinterpret_cast<Get>(atspi_accessible_get_action_iface)},
        {"Collection", reinterpret_cast<Get>(atspi_accessible_get_collection_iface)},
        {"Component", reinterpret_cast<Get>(atspi_accessible_get_component_iface)},
        {"Document", reinterpret_cast<Get>(atspi_accessible_get_document_iface)},
        {"Text", reinterpret_cast<Get>(atspi_accessible_get_text_iface)},
    };
    for (const auto& [interface, get] : getters)
        if (g_strcmp0(interface, name) == 0) {
            const gpointer iface = get(a);
            if (iface)
                g_object_unref(iface);
            return iface != nullptr;
        }
    return false;
}

AccessibleRef childAt(AtspiAccessible* parent, int index, GError** error)
{
    return AccessibleRef::adopt(atspi_accessible_get_child_at_index(parent, index, error));
}

} // namespace atspi_backend
