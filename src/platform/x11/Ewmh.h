#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

// Small readers of window properties on an xcb connection.
namespace ewmh {
xcb_atom_t atom(xcb_connection_t* c, const char* name);
std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type);
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type);
std::optional<QByteArray> bytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type);
// _NET_WM_NAME (UTF-8), else WM_NAME.
QString windowName(xcb_connection_t* c, xcb_window_t w);
// WM_CLASS as (instance, class).
std::pair<QString, QString> windowClass(xcb_connection_t* c, xcb_window_t w);
QString executableOfPid(qint64 pid);
} // namespace ewmh
