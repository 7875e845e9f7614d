#pragma once

#include "platform/accessibility/AXTypes.h"

#include <QList>
#include <QVariantMap>
#include <optional>

// One on-screen window of the desktop's window list.
struct CGWindow {
    CGRect frame;
    int layer = 0;
    qint32 pid = 0;
    QString ownerName;
    std::optional<QString> windowName;
    QVariantMap rawInfo;

    // None (after a line on standard output) when a required entry is missing or not a
    // whole number or text.
    static std::optional<CGWindow> fromInfo(const QVariantMap& info);
    static QList<CGWindow> onScreenWindows();
    // There is no menu-bar window on Linux desktops: this answers true only for an entry
    // that says so exactly, which the X11 window list never produces.
    static bool isMenubar(const CGWindow& window);
};
