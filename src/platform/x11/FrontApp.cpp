/*
 * Follows the active window on an X connection of its own. The constructor asks for property
 * changes of the root window; the socket notifier then wakes readEvents(), which drains the queue
 * and has frontmostApplication() read the state afresh. The signal goes out when the process id
 * differs from the last one announced. The mutex guards the connection, which direct callers of
 * frontmostApplication() share with readEvents().
 */
#include "platform/x11/FrontApp.h"

#include "platform/x11/DesktopEntries.h"
#include "platform/x11/Ewmh.h"

#include <QMutex>
#include <QSocketNotifier>
#include <memory>

FrontAppProvider& FrontAppProvider::standard()
{
    static EwmhFrontAppProvider* provider = new EwmhFrontAppProvider; // lives for the process
    return *provider;
}

struct EwmhFrontAppProvider::Impl {
    QMutex mutex;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    // Used by readEvents() alone, outside the mutex. -1 equals no process id, so the first
    // application found is announced.
    qint64 lastPid = -1;
};

EwmhFrontAppProvider::EwmhFrontAppProvider(QObject* parent)
    : FrontAppProvider(parent)
    , d(new Impl)
{
    d->connection = xcb_connect(nullptr, nullptr);
    // The failed connection object is kept for the destructor to free; without a notifier no
    // events arrive, and frontmostApplication() returns none.
    if (xcb_connection_has_error(d->connection))
        return;
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->connection)).data->root;
    d->activeWindow = ewmh::atom(d->connection, "_NET_ACTIVE_WINDOW");
    d->wmPid = ewmh::atom(d->connection, "_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(d->connection, d->root, XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited here, so without the flush the request could stay in the output buffer
    // and no event would come.
    xcb_flush(d->connection);
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &EwmhFrontAppProvider::readEvents);
}

EwmhFrontAppProvider::~EwmhFrontAppProvider()
{
    // The notifier watches the connection's socket, so it must go before the disconnect closes it.
    d->notifier.reset();
    if (d->connection)
        xcb_disconnect(d->connection);
    delete d;
}

std::optional<FrontApplication> EwmhFrontAppProvider::frontmostApplication()
{
    QMutexLocker lock(&d->mutex);
    xcb_connection_t* c = d->connection;
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    const auto window = ewmh::cardinal(c, d->root, d->activeWindow, XCB_ATOM_WINDOW);
    // Window managers set 0 when no window is active.
    if (!window || *window == 0)
        return std::nullopt;
    // The window named there may be gone already: every read must succeed.
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, *window), nullptr);
    if (!geometry)
        return std::nullopt;
    // The size is not used: the reply only proves that the window still exists.
    free(geometry);
    FrontApplication app;
    app.windowId = *window;
    // 0 when the window does not state its process; the executable is then empty and the desktop
    // entry is sought by window class alone.
    app.pid = qint64(ewmh::cardinal(c, *window, d->wmPid, XCB_ATOM_CARDINAL).value_or(0));
    std::tie(app.wmClassInstance, app.wmClassName) = ewmh::windowClass(c, *window);
    app.windowTitle = ewmh::windowName(c, *window);
    app.executable = ewmh::executableOfPid(app.pid);
    if (auto entry = DesktopEntries::forWindow(app.wmClassInstance, app.wmClassName, app.executable)) {
        app.name = entry->name;
        app.identifier = entry->id;
        app.iconName = entry->icon;
        app.desktopFile = entry->path;
        app.categories = entry->categories;
    } else {
        app.name = !app.wmClassName.isEmpty() ? app.wmClassName : app.executable;
        app.identifier = !app.wmClassName.isEmpty() ? app.wmClassName : app.executable;
    }
    return app;
}

void EwmhFrontAppProvider::readEvents()
{
    bool activeChanged = false;
    {
        // The lock ends with this block, because frontmostApplication() takes the same
        // non-recursive mutex and would deadlock.
        QMutexLocker lock(&d->mutex);
        while (xcb_generic_event_t* event = xcb_poll_for_event(d->connection)) {
            // The mask drops the top bit, which marks events sent by another client. Several
            // changes in the queue lead to a single read below.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == d->activeWindow)
                activeChanged = true;
            free(event);
        }
    }
    if (!activeChanged)
        return;
    const auto app = frontmostApplication();
    // Switching between windows of one process is not announced. lastPid stays when no window is
    // active, so returning to the same application is silent too.
    if (app && app->pid != d->lastPid) {
        d->lastPid = app->pid;
        emit applicationActivated(*app);
    }
}
