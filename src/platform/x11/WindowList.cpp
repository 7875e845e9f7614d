/*
 * Lists the windows an EWMH window manager reports, front to back, over an X connection opened and
 * closed within each call. The stacking property on the root window gives the order; each window
 * is then queried in turn and dropped if it is unmapped, hidden or already gone. An empty list is
 * also the answer when the display cannot be reached.
 */
#include "platform/x11/WindowList.h"

#include "platform/x11/DesktopEntries.h"
#include "platform/x11/Ewmh.h"

#include <algorithm>

WindowListProvider& WindowListProvider::standard()
{
    static EwmhWindowList list;
    return list;
}

QList<WindowInfo> EwmhWindowList::onScreenWindows()
{
    QList<WindowInfo> out;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return out;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<uint32_t> stacking
        = ewmh::cardinals(c, root, ewmh::atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    std::reverse(stacking.begin(), stacking.end()); // front to back
    const xcb_atom_t wmState = ewmh::atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = ewmh::atom(c, "_NET_WM_STATE_HIDDEN");
    const xcb_atom_t wmPid = ewmh::atom(c, "_NET_WM_PID");
    const xcb_atom_t windowType = ewmh::atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockType = ewmh::atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    for (uint32_t w : stacking) {
        // A window can be destroyed after the list was read; its reply is then null and the window
        // is skipped.
        auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attrs);
        if (!viewable)
            continue;
        const auto states = ewmh::cardinals(c, w, wmState, XCB_ATOM_ATOM);
        if (std::find(states.begin(), states.end(), hidden) != states.end())
            continue;
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (!geometry)
            continue;
        // The geometry position is relative to the parent, which is often a window manager frame.
        // Borders aside, a window at (4, 24) in a frame at (100, 50) has geometry (4, 24), but
        // translating its own (0, 0) to the root gives (104, 74).
        auto* origin = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
        WindowInfo info;
        info.windowId = w;
        info.frame = QRectF(origin ? origin->dst_x : geometry->x, origin ? origin->dst_y : geometry->y, geometry->width,
                            geometry->height);
        free(origin);
        free(geometry);
        info.pid = qint64(ewmh::cardinal(c, w, wmPid, XCB_ATOM_CARDINAL).value_or(0));
        const auto [instance, wmClass] = ewmh::windowClass(c, w);
        const QString exe = ewmh::executableOfPid(info.pid);
        const auto entry = DesktopEntries::forWindow(instance, wmClass, exe);
        const auto types = ewmh::cardinals(c, w, windowType, XCB_ATOM_ATOM);
        info.layer = std::find(types.begin(), types.end(), dockType) != types.end() ? 20 : 0;
        info.ownerName = entry ? entry->name : (!wmClass.isEmpty() ? wmClass : exe);
        const QString name = ewmh::windowName(c, w);
        if (!name.isEmpty())
            info.windowName = name;
        out.append(info);
    }
    xcb_disconnect(c);
    return out;
}
