/*
 * Wraps blocking X round trips so that callers get plain values and never own a reply. A request
 * that fails, for example because the window is gone, becomes an empty result. The name and class
 * readers build on bytes(); executableOfPid() asks /proc instead of the X server.
 */
#include "platform/x11/Ewmh.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace ewmh {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE means the request
    // failed.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

std::optional<QByteArray> bytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    // The length counts 4-byte units: at most 262144 bytes are read, and a longer value is cut.
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1 << 16), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QByteArray> out;
    // No type means the window lacks the property. If it has another type than the one asked for,
    // the server sends no data and the result is an empty array, not nullopt.
    if (reply->type != XCB_ATOM_NONE)
        out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return out;
}

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> out;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1 << 16), nullptr);
    if (!reply)
        return out;
    if (reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes give 3 values.
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return out;
}

std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    const auto v = cardinals(c, w, property, type);
    if (v.empty())
        return std::nullopt;
    return v.front();
}

QString windowName(xcb_connection_t* c, xcb_window_t w)
{
    if (auto utf8 = bytes(c, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING")))
        return QString::fromUtf8(*utf8);
    if (auto latin = bytes(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
        return QString::fromLatin1(*latin);
    return QString();
}

std::pair<QString, QString> windowClass(xcb_connection_t* c, xcb_window_t w)
{
    const auto raw = bytes(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!raw)
        return {};
    // Both strings end in a null: "navigator\0Firefox\0" splits into these two and an empty rest.
    // value() gives an empty part where one is missing.
    const QList<QByteArray> parts = raw->split('\0');
    return {parts.value(0).isEmpty() ? QString() : QString::fromLocal8Bit(parts.value(0)),
            parts.value(1).isEmpty() ? QString() : QString::fromLocal8Bit(parts.value(1))};
}

QString executableOfPid(qint64 pid)
{
    if (pid <= 0)
        return QString();
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    // The exe link cannot be read for some processes, such as another user's. The name in comm
    // can, but the kernel cuts it to 15 characters.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

} // namespace ewmh
