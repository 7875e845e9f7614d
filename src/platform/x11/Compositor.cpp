/*
 * Opens a short-lived X connection for each call and asks the server who owns the selection, so
 * the answer is current and not cached.
 */
#include "platform/x11/Compositor.h"

#include "platform/x11/Ewmh.h"

#include <QByteArray>
#include <cstdlib>

bool compositingManagerRunning()
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, and it still has to be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t selection = ewmh::atom(c, name.constData());
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    xcb_disconnect(c);
    return owned;
}
