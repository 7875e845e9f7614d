#pragma once

#include "core/ServiceLocator.h"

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
// current() gives the process-wide list (EWMH unless a test installed another).
class WindowListProvider : public ServiceLocator<WindowListProvider> {
public:
    virtual ~WindowListProvider() = default;
    virtual QList<WindowInfo> onScreenWindows() = 0;

private:
    friend ServiceLocator<WindowListProvider>;
    static WindowListProvider& standard(); // the EWMH list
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
