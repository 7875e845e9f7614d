#pragma once

// What a user sees of the running program, read over the accessibility bus, and what a
// user does to it with the mouse, the keyboard and the window manager.

#include "ProgramSession.h"

#include "platform/accessibility/Accessible.h"

#include <QPointF>
#include <QStringList>
#include <functional>
#include <optional>

namespace e2e {

// Every element below root, depth first, at most limit.
void visit(const AccessibleElement& root, const std::function<void(const AccessibleElement&)>& f, int limit = 4000);
QString nameOf(const AccessibleElement& e);
// The names and texts of the program's windows, one per element.
QStringList textsOf(qint64 pid);
// The first element of the program whose role (empty: any) and name match.
AccessibleElement findElement(qint64 pid, const QString& role, const std::function<bool(const QString&)>& name);
// The rows of the program's lists (role AXRow) that are on the screen, in the tree's
// order, each with its name and frame.
struct ListRow {
    AccessibleElement element;
    QString name;
    QRectF frame;
};
std::vector<ListRow> listRows(qint64 pid);
bool clickAt(QPointF point);
// Clicks the middle of an element; false when it has no extents on the screen.
bool clickElement(const AccessibleElement& element);

// The program's icon docked in the tray host.
std::optional<ProgramWindow> trayIcon(qint64 pid);
// Opens the tray menu with a click on the icon and walks it with the keyboard until the
// item whose name starts with itemName is highlighted (the menu stays open); false when
// it was not reached (the menu is closed then).
bool highlightTrayMenuItem(qint64 pid, const QString& itemName, QString* highlighted = nullptr);
// Highlights the item, then triggers it with Return.
bool chooseTrayMenuItem(qint64 pid, const QString& itemName);
// The visible window of pid with this exact name.
std::optional<ProgramWindow> windowNamed(qint64 pid, const QString& name);
// Asks the window manager to close the window, as its title bar's close button does.
bool closeWindow(const QString& windowId);
// Closes the window as a user does (a click on it, then one close request); true once it
// is gone.
bool closeByUser(qint64 pid, const QString& windowId);
// The program's client windows from the bottom of the stack to the top.
QStringList stackingOrder();
// The centre of the accent-blue pixels inside area of the screen: the download arrow of
// the "Download model" window.
std::optional<QPoint> downloadArrowCentre(const QRect& area);
// The program's accessibility tree, one "role: name" line per element, for failure messages.
QString treeOf(qint64 pid);
// Names of the visible windows of pid, for failure messages.
QString windowList(qint64 pid);

} // namespace e2e
