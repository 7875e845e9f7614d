#include "platform/accessibility/AtspiRequest.h"

#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiRoles.h"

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
    GArray* ifaces = atspi_accessible_get_interfaces(a);
    if (!ifaces)
        return false;
    bool found = false;
    for (guint i = 0; i < ifaces->len; ++i) {
        gchar* entry = g_array_index(ifaces, gchar*, i);
        found = found || g_strcmp0(entry, name) == 0;
        g_free(entry);
    }
    g_array_free(ifaces, TRUE);
    return found;
}

AccessibleRef childAt(AtspiAccessible* parent, int index, GError** error)
{
    return AccessibleRef::adopt(atspi_accessible_get_child_at_index(parent, index, error));
}

} // namespace atspi_backend
