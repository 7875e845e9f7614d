/*
 * Wraps single libatspi calls and settles who owns their results: strings are copied and freed,
 * objects adopted or released at once. A missing result becomes an empty value: a null string or
 * reference, no states, or false. Only two lookup tables outlive a call.
 */
#include "platform/accessibility/AtspiCalls.h"

#include "platform/accessibility/AtspiRoles.h"

namespace atspi_backend {

// Takes ownership of s, so the caller must not use or free it afterwards.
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
    // A name missing from the table gives false without any question.
    return false;
}

// The child comes with a reference already owned, so it is adopted; retaining it would leak one.
AccessibleRef childAt(AtspiAccessible* parent, int index, GError** error)
{
    return AccessibleRef::adopt(atspi_accessible_get_child_at_index(parent, index, error));
}

} // namespace atspi_backend
