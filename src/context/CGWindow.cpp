/*
 * Turns the loosely typed entries of the desktop's window list into CGWindow values. Each entry
 * passes through fromInfo, which takes it whole or refuses it, and onScreenWindows keeps the
 * accepted ones in the list's order.
 */
#include "context/CGWindow.h"

#include "platform/x11/WindowList.h"

#include <cstdio>

namespace {
// Decides by the stored type, without converting text: 12 and 12.0 give 12, while 12.5 and the
// string "12" give none.
std::optional<qint64> wholeNumber(const QVariant& v)
{
    if (!v.isValid())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d != double(qint64(d)))
            return std::nullopt;
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}
} // namespace

std::optional<CGWindow> CGWindow::fromInfo(const QVariantMap& info)
{
    const QVariantMap bounds = info.value("kCGWindowBounds").toMap();
    const auto x = wholeNumber(bounds.value("X")), y = wholeNumber(bounds.value("Y"));
    const auto w = wholeNumber(bounds.value("Width")), h = wholeNumber(bounds.value("Height"));
    const auto layer = wholeNumber(info.value("kCGWindowLayer"));
    const auto pid = wholeNumber(info.value("kCGWindowOwnerPID"));
    const QVariant owner = info.value("kCGWindowOwnerName");
    // The tests ask whether a value is present, so a coordinate or layer of 0 passes. Missing
    // bounds become an empty map, whose four lookups then fail here.
    if (!x || !y || !w || !h || !layer || !pid || owner.typeId() != QMetaType::QString) {
        std::fprintf(stdout, "Failed to build a Window because of missing properties.\n");
        std::fflush(stdout);
        return std::nullopt;
    }
    CGWindow window;
    window.frame = CGRect(double(*x), double(*y), double(*w), double(*h));
    window.layer = int(*layer);
    window.pid = qint32(*pid);
    window.ownerName = owner.toString();
    // The title is optional: without it the window is still built, and windowName stays unset
    // rather than empty.
    const QVariant name = info.value("kCGWindowName");
    if (name.typeId() == QMetaType::QString)
        window.windowName = name.toString();
    window.rawInfo = info;
    return window;
}

QList<CGWindow> CGWindow::onScreenWindows()
{
    QList<CGWindow> out;
    for (const auto& info : WindowListProvider::shared().onScreenWindowInfo())
        if (auto w = fromInfo(info))
            out.append(*w);
    return out;
}

bool CGWindow::isMenubar(const CGWindow& window)
{
    return window.ownerName == QLatin1String("Window Server") && window.windowName == QStringLiteral("Menubar");
}
