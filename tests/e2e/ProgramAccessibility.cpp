/*
 * Watches and drives a running program from outside, by process id: it reads the accessibility
 * tree through AccessibilityService and acts through xdotool and X messages. The readers walk the
 * tree with visit, starting at the application element, and come back empty when there is none.
 * Window lookups go through visibleWindows, which asks xdotool afresh, so a result is a snapshot
 * and waiting means asking again. The tray functions build on one another: trayIcon finds the
 * icon, highlightTrayMenuItem opens and walks the menu, chooseTrayMenuItem presses Return.
 * closeByUser likewise joins a click, closeWindow and a wait.
 */
#include "ProgramAccessibility.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <xcb/xcb.h>

namespace e2e {

// Walks with an explicit stack, so a deep tree costs no call depth. The root itself is handed to f
// first and counts towards limit, which also ends the walk if elements refer back to each other.
void visit(const AccessibleElement& root, const std::function<void(const AccessibleElement&)>& f, int limit)
{
    std::vector<AccessibleElement> stack{root};
    for (int n = 0; !stack.empty() && n < limit; ++n) {
        // Copied, not referenced: pop_back destroys the stack's own element and push_back may move
        // the rest.
        const AccessibleElement e = stack.back();
        stack.pop_back();
        f(e);
        // Children are pushed last to first, so the first is popped next: for A and B, A and its
        // whole subtree come before B. An element whose children can't be read counts as a leaf.
        if (const auto children = e.children(); children.ok())
            for (auto it = children.value().rbegin(); it != children.value().rend(); ++it)
                stack.push_back(*it);
    }
}

QString nameOf(const AccessibleElement& e)
{
    const auto name = e.name();
    return name.ok() ? name.value() : QString();
}

// The name and the text of an element are separate entries, so an element with both adds two and
// equal strings are kept twice.
QStringList textsOf(qint64 pid)
{
    QStringList out;
    const AccessibleElement app = AccessibilityService::current().applicationElement(pid);
    if (!app)
        return out;
    visit(app, [&](const AccessibleElement& e) {
        if (const QString name = nameOf(e); !name.isEmpty())
            out << name;
        if (const auto text = e.text(); text.ok() && !text.value().isEmpty())
            out << text.value();
    });
    return out;
}

std::vector<ListRow> listRows(qint64 pid)
{
    std::vector<ListRow> rows;
    const AccessibleElement app = AccessibilityService::current().applicationElement(pid);
    if (!app)
        return rows;
    visit(app, [&](const AccessibleElement& e) {
        const auto role = e.role();
        if (!role.ok() || role.value().role != QLatin1String("AXRow"))
            return;
        // A row is dropped when its states say that it is not showing; unreadable states let it
        // through, and the frame below then decides.
        const auto states = e.states();
        if (states.ok() && !states.value().has(AccessibleState::showing))
            return;
        const auto frame = e.extents();
        if (!frame.ok() || frame.value().isEmpty())
            return;
        rows.push_back({e, nameOf(e), frame.value()});
    });
    return rows;
}

// The predicate also sees elements without a readable name, as an empty string.
AccessibleElement findElement(qint64 pid, const QString& role, const std::function<bool(const QString&)>& name)
{
    AccessibleElement found;
    const AccessibleElement app = AccessibilityService::current().applicationElement(pid);
    if (!app)
        return found;
    visit(app, [&](const AccessibleElement& e) {
        // visit has no early stop, so the rest of the walk runs through here and must leave the
        // first match alone.
        if (found)
            return;
        if (!role.isEmpty()) {
            const auto r = e.role();
            if (!r.ok() || r.value().role != role)
                return;
        }
        if (name(nameOf(e)))
            found = e;
    });
    return found;
}

// Coordinates are cut to whole pixels (10.9 becomes 10). With --sync xdotool waits for the pointer
// to arrive before it clicks; a missing or failing xdotool gives false.
bool clickAt(QPointF point)
{
    return QProcess::execute(
               "xdotool",
               {"mousemove", "--sync", QString::number(int(point.x())), QString::number(int(point.y())), "click", "1"})
        == 0;
}

bool clickElement(const AccessibleElement& element)
{
    const auto frame = element.extents();
    if (!frame.ok() || frame.value().isEmpty())
        return false;
    return clickAt(frame.value().center());
}

// Told by size alone: the first visible window of 1 to 48 pixels each way, so 22x22 matches and
// 48x49 does not.
std::optional<ProgramWindow> trayIcon(qint64 pid)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.geometry.width() > 0 && w.geometry.width() <= 48 && w.geometry.height() > 0 && w.geometry.height() <= 48)
            return w;
    return std::nullopt;
}

bool highlightTrayMenuItem(qint64 pid, const QString& itemName, QString* highlighted)
{
    std::optional<ProgramWindow> icon;
    // The predicate stores the window it finds, so icon is set once the wait succeeds.
    if (!testsupport::waitFor([&] { return (icon = trayIcon(pid)).has_value(); }, 15s))
        return false;
    if (QProcess::execute("xdotool", {"mousemove", "--window", icon->id, "8", "8", "click", "1"}) != 0)
        return false;
    // Menus are popups, which Qt keeps out of the tree; the item that the keyboard
    // highlights is told by its focus event.
    QString name;
    // Each try presses Down once, gives the focus event 200 ms to arrive, then reads the focused
    // element. Checking after every single press keeps the walk from running past the wanted item.
    const bool reached = testsupport::waitFor(
        [&] {
            QProcess::execute("xdotool", {"key", "Down"});
            testsupport::spin(200ms);
            const AccessibleElement item = AccessibilityService::current().focusedElement(pid);
            name = item ? nameOf(item) : QString();
            return name.startsWith(itemName);
        },
        10s);
    // Written on a timeout too, with the name last read, so a caller can tell where the walk
    // ended. It stays untouched when the icon was missing or the click failed.
    if (highlighted)
        *highlighted = name;
    if (!reached) {
        QProcess::execute("xdotool", {"key", "Escape"});
        return false;
    }
    return true;
}

// Return is sent only after the item was reached; otherwise it would go to whatever has the
// keyboard. True means that the key was sent, so the item's effect still has to be waited for.
bool chooseTrayMenuItem(qint64 pid, const QString& itemName)
{
    return highlightTrayMenuItem(pid, itemName) && QProcess::execute("xdotool", {"key", "Return"}) == 0;
}

std::optional<ProgramWindow> windowNamed(qint64 pid, const QString& name)
{
    for (const ProgramWindow& w : visibleWindows(pid))
        if (w.name == name)
            return w;
    return std::nullopt;
}

namespace {

// The 0 lets the server create an atom that does not exist yet. The reply is malloc'ed by xcb and
// freed here; without one the result is XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

} // namespace

bool closeWindow(const QString& windowId)
{
    bool ok = false;
    // Parsed as decimal, the form in which xdotool prints ids; "0x1a00007" is refused.
    const xcb_window_t window = xcb_window_t(windowId.toULong(&ok));
    if (!ok)
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, and that too must be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    // Asked of the window manager, as a pager does: it sends the window WM_DELETE_WINDOW
    // with its own time stamp, as for a click on the title bar's close button.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // from a pager: the user's request
    const xcb_void_cookie_t cookie
        = xcb_send_event_checked(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                 reinterpret_cast<const char*>(&event));
    // Waits until the server has handled the request: the X server may drop what is still
    // unread on a connection that is closed, and the window manager then never hears of it.
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    // A broken connection can leave error null, so the connection is checked as well.
    const bool sent = !error && !xcb_connection_has_error(c);
    free(error);
    xcb_disconnect(c);
    return sent;
}

bool closeByUser(qint64 pid, const QString& windowId)
{
    // Gone means no longer listed as visible: a window that is merely hidden counts too.
    const auto shown = [&] {
        for (const ProgramWindow& w : visibleWindows(pid))
            if (w.id == windowId)
                return true;
        return false;
    };
    // A user reaches for the window first: a click on an empty spot of it. One request
    // closes it, as one click on the close button does.
    QProcess::execute("xdotool", {"mousemove", "--window", windowId, "4", "4", "click", "1"});
    return closeWindow(windowId) && testsupport::waitFor([&] { return !shown(); }, 5s);
}

// xprop prints hexadecimal ids after a '#'; they are turned into decimal to compare equal to
// ProgramWindow::id: 0x1a00007 becomes "27262983". Output without a '#' gives an empty list.
QStringList stackingOrder()
{
    QStringList ids;
    const QString line = commandOutput("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    for (const QString& part : line.section('#', 1).split(',', Qt::SkipEmptyParts))
        ids << QString::number(part.trimmed().toULong(nullptr, 16));
    return ids;
}

std::optional<QPoint> downloadArrowCentre(const QRect& area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    qint64 sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strong blue, little red, medium green: (10, 122, 255) counts, while white fails on
            // red.
            if (c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 160) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    // Too few pixels to be the arrow; this also keeps the division below from a count of zero.
    if (count < 50)
        return std::nullopt;
    // The mean is relative to the grabbed image: with area at (100, 200), a mean of (30, 40) gives
    // (130, 240). This holds while one image pixel is one unit of area.
    return area.topLeft() + QPoint(int(sumX / count), int(sumY / count));
}

// Lines are not indented; the child counts let a reader rebuild the nesting. An unreadable role
// shows as "?", unreadable children as -1.
QString treeOf(qint64 pid)
{
    QStringList lines;
    const AccessibleElement app = AccessibilityService::current().applicationElement(pid);
    if (!app)
        return QStringLiteral("(not on the accessibility bus)");
    visit(app, [&](const AccessibleElement& e) {
        const auto role = e.role();
        const auto children = e.children();
        lines << QStringLiteral("%1: %2 (%3 children)")
                     .arg(role.ok() ? role.value().role : QStringLiteral("?"), nameOf(e))
                     .arg(children.ok() ? qsizetype(children.value().size()) : -1);
    });
    return lines.join(QLatin1Char('\n'));
}

QString windowList(qint64 pid)
{
    QStringList names;
    for (const ProgramWindow& w : visibleWindows(pid))
        names << QStringLiteral("%1 (%2x%3)").arg(w.name).arg(w.geometry.width()).arg(w.geometry.height());
    return names.join(", ");
}

} // namespace e2e
