#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

// One on-screen window of the desktop's window list.
struct WindowInfo {
    quint32 windowId = 0;
    QRectF frame; // global coordinates, origin at the top left
    int layer = 0; // 20 for docks and panels, else 0
    qint64 pid = 0; // 0 when the window does not say
    QString ownerName; // the desktop entry's Name=, else the window class, else the program
    std::optional<QString> windowName; // none when the window has no title
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// The desktop's on-screen windows, front to back.
class WindowListProvider {
public:
    virtual ~WindowListProvider() = default;
    virtual QList<WindowInfo> onScreenWindows() = 0;

    static WindowListProvider& shared();
    static void install(WindowListProvider* provider); // nullptr restores the default
};

// EWMH: _NET_CLIENT_LIST_STACKING of the window manager, viewable and not hidden.
class EwmhWindowList : public WindowListProvider {
public:
    QList<WindowInfo> onScreenWindows() override;
};

class FakeWindowList : public WindowListProvider {
public:
    QList<WindowInfo> onScreenWindows() override { return windows; }
    QList<WindowInfo> windows;
};
