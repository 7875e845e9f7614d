#include "platform/clipboard/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Formats Qt derives from others: restoring them as bytes would be wrong.
bool isDerivedFormat(const QString& format)
{
    return format == QLatin1String("application/x-qt-image")
        || format.startsWith(QLatin1String("application/x-qt-windows-mime"));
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

QString QtClipboard::text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

bool QtClipboard::setText(const QString& text)
{
    ++writing_;
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    --writing_;
    return true;
}

QString QtClipboard::primaryText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Selection);
}

bool QtClipboard::setPrimaryText(const QString& text)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        return false;
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    // The paste keystroke goes out on another connection right after: the X server must
    // know this program as the owner first, or the terminal pastes the earlier owner's
    // selection. A round trip on Qt's own connection makes sure it does.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x11->connection();
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    return true;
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

void putBack(const ClipboardSnapshot& snapshot, QClipboard::Mode mode)
{
    if (snapshot.isEmpty()) {
        QGuiApplication::clipboard()->clear(mode);
        return;
    }
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data, mode);
}
} // namespace

ClipboardSnapshot QtClipboard::save()
{
    return snapshotOf(QClipboard::Clipboard);
}

bool QtClipboard::restore(const ClipboardSnapshot& snapshot)
{
    ++writing_;
    putBack(snapshot, QClipboard::Clipboard);
    --writing_;
    return true;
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
    putBack(snapshot, QClipboard::Selection);
    return true;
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
