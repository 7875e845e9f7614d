#include "platform/clipboard/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Formats Qt derives from others: restoring them as bytes would be wrong.
bool isDerivedFormat(const QString& format)
{
    return format == QLatin1String("application/x-qt-image")
        || format.startsWith(QLatin1String("application/x-qt-windows-mime"));
}

// The X connection of Qt's xcb platform, which holds the selections; none on another
// platform (the offscreen one keeps its clipboard in the process, even where it opens an X
// connection of its own).
xcb_connection_t* qtConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t selectionAtom(xcb_connection_t* connection, QClipboard::Mode mode)
{
    if (mode == QClipboard::Selection)
        return XCB_ATOM_PRIMARY;
    static xcb_atom_t clipboard = XCB_ATOM_NONE; // Qt keeps one connection for the process
    if (clipboard == XCB_ATOM_NONE) {
        static const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
        if (reply)
            clipboard = reply->atom;
        free(reply);
    }
    return clipboard;
}

// The selection's owner as the X server has it. Asked on Qt's connection, the answer comes
// after the server has handled Qt's write.
xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    free(reply);
    return owner;
}

// A window made on this connection: its id lies in the range the server gave the connection.
bool isOwnWindow(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return window != XCB_NONE && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Whether the server's owner of the selection is what the write meant: this program after
// data was put there, nobody after a clear.
bool writeTaken(xcb_connection_t* connection, QClipboard::Mode mode, bool cleared)
{
    const xcb_window_t owner = selectionOwner(connection, selectionAtom(connection, mode));
    return cleared ? owner == XCB_NONE : isOwnWindow(connection, owner);
}

// Brings Qt's X time up to the server's. Qt stamps a selection write with the time of the
// last X event it handled, and the server refuses the write when another program took the
// selection later than that. Qt's platform asks the server for its time (a property change
// of its own, whose event it takes straight from its queue: a round trip to the X server,
// no event loop) and is given it as its own.
bool bringQtTimeUpToDate()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!native || !screen)
        return false;
    using SetAppTime = void (*)(QScreen*, xcb_timestamp_t);
    const auto setAppTime = reinterpret_cast<SetAppTime>(native->nativeResourceFunctionForScreen("setapptime"));
    if (!setAppTime)
        return false;
    const auto time = xcb_timestamp_t(quintptr(native->nativeResourceForScreen("gettimestamp", screen)));
    if (time == XCB_CURRENT_TIME)
        return false;
    setAppTime(screen, time);
    return true;
}
} // namespace

Clipboard& Clipboard::standard()
{
    static QtClipboard* clipboard = new QtClipboard(qApp);
    return *clipboard;
}

QtClipboard::QtClipboard(QObject* parent)
    : Clipboard(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            onChanged();
    });
}

void QtClipboard::onChanged()
{
    // Our own writes (ownership is ours right after a write) are no copies of the user.
    if (writing_ > 0 || QGuiApplication::clipboard()->ownsClipboard())
        return;
    ++count_;
    emit changedExternally();
}

bool QtClipboard::write(QClipboard::Mode mode, const std::function<QMimeData*()>& data)
{
    // Qt takes each QMimeData it is given, so a second write needs one of its own.
    const bool cleared = !data;
    const auto put = [&] {
        if (cleared)
            QGuiApplication::clipboard()->clear(mode);
        else
            QGuiApplication::clipboard()->setMimeData(data(), mode);
    };
    ++writing_;
    put();
    bool taken = true;
    // Qt tells no refusal, and its own ownsClipboard() answers from its bookkeeping: the
    // server is asked. Off X there is nobody to ask.
    if (xcb_connection_t* connection = qtConnection()) {
        taken = writeTaken(connection, mode, cleared);
        if (!taken && retryRefusedWrites_ && bringQtTimeUpToDate()) {
            put();
            taken = writeTaken(connection, mode, cleared);
        }
        // Refused, Qt would still serve its own data to this program's reads and take the
        // selection for its own: it lets go of it. The clear carries the refused time, so
        // the server keeps the other program's selection.
        if (!taken && !cleared)
            QGuiApplication::clipboard()->clear(mode);
    }
    --writing_;
    return taken;
}

QString QtClipboard::text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

namespace {
std::function<QMimeData*()> textData(const QString& text)
{
    return [text] {
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    };
}

// Every format of the snapshot; none for an empty one, which clears.
std::function<QMimeData*()> snapshotData(const ClipboardSnapshot& snapshot)
{
    if (snapshot.isEmpty())
        return {};
    return [snapshot] {
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : snapshot.formats)
            data->setData(format, bytes);
        return data;
    };
}
} // namespace

bool QtClipboard::setText(const QString& text)
{
    return write(QClipboard::Clipboard, textData(text));
}

QString QtClipboard::primaryText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Selection);
}

bool QtClipboard::setPrimaryText(const QString& text)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        return false;
    // The paste keystroke goes out on another connection right after: the X server must
    // know this program as the owner first, or the terminal pastes the earlier owner's
    // selection. The owner check is a round trip on Qt's own connection that makes sure.
    return write(QClipboard::Selection, textData(text));
}

namespace {
ClipboardSnapshot snapshotOf(QClipboard::Mode mode)
{
    ClipboardSnapshot snapshot;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data)
        return snapshot;
    for (const QString& format : data->formats()) {
        if (isDerivedFormat(format))
            continue;
        snapshot.formats.append({format, data->data(format)});
    }
    return snapshot;
}
} // namespace

ClipboardSnapshot QtClipboard::save()
{
    return snapshotOf(QClipboard::Clipboard);
}

bool QtClipboard::restore(const ClipboardSnapshot& snapshot)
{
    return write(QClipboard::Clipboard, snapshotData(snapshot));
}

ClipboardSnapshot QtClipboard::savePrimary()
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        return {};
    return snapshotOf(QClipboard::Selection);
}

bool QtClipboard::restorePrimary(const ClipboardSnapshot& snapshot)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        return false;
    return write(QClipboard::Selection, snapshotData(snapshot));
}

bool QtClipboard::ownsPrimary()
{
    return QGuiApplication::clipboard()->ownsSelection();
}

// --- fake

QString FakeClipboard::text()
{
    for (const auto& [format, bytes] : content.formats)
        if (format == QLatin1String("text/plain"))
            return QString::fromUtf8(bytes);
    return QString();
}

bool FakeClipboard::setText(const QString& text)
{
    if (refuseWrites)
        return false;
    content.formats = {{QStringLiteral("text/plain"), text.toUtf8()}};
    return true;
}

void FakeClipboard::copyExternally(const ClipboardSnapshot& snapshot)
{
    content = snapshot;
    ++count;
    emit changedExternally();
}

void FakeClipboard::copyTextExternally(const QString& text)
{
    copyExternally({{{QStringLiteral("text/plain"), text.toUtf8()}}});
}
