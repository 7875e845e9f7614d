#pragma once

#include <QList>
#include <QVariantMap>

// The desktop's on-screen windows, front to back, each as a dictionary with the keys
// "kCGWindowBounds" ({"X", "Y", "Width", "Height"}, whole numbers, global coordinates
// with the origin at the top left), "kCGWindowLayer", "kCGWindowOwnerPID",
// "kCGWindowOwnerName" and, when the window has a title, "kCGWindowName".
class WindowListProvider {
public:
    virtual ~WindowListProvider() = default;
    virtual QList<QVariantMap> onScreenWindowInfo() = 0;

    static WindowListProvider& shared();
    static void install(WindowListProvider* provider); // nullptr restores the default
};

// EWMH: _NET_CLIENT_LIST_STACKING of the window manager, viewable and not hidden.
class EwmhWindowList : public WindowListProvider {
public:
    QList<QVariantMap> onScreenWindowInfo() override;
};

class FakeWindowList : public WindowListProvider {
public:
    QList<QVariantMap> onScreenWindowInfo() override { return windows; }
    QList<QVariantMap> windows;
};
