/*
 * Shows an HTML page in a frameless, transparent Quick view and drives it by JSON requests. Raw
 * bytes enter at feed, which cuts them into lines; handleLine parses each one and apply turns its
 * keys into window calls and properties of the QML root object. Measured heights and clicked links
 * travel back through send and the write function. The view is kept between uses: detach takes it
 * out of the foreign window and empties the page, and detaching_ holds its heights back until the
 * empty page has settled. A request without a loaded root object has no effect.
 */
#include "htmlview/HTMLViewPeer.h"

#include "core/Logging.h"
#include "ui/kit/HTMLViewController.h"
#include "ui/kit/KitQml.h"
#include "ui/kit/UrlOpener.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QSurfaceFormat>
#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <xcb/xcb.h>

Q_IMPORT_QML_PLUGIN(Sayloft_HTMLViewPlugin)

namespace {

// Bounds what pending_ may keep while no line feed has come: 16 MiB, or 16777216 bytes. feed
// handles complete lines before it compares, so only an unfinished remainder is measured.
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;

// Takes exactly four numbers; a missing value reads as an empty array and gives none, so callers
// leave the old state alone. Negative sizes become 0: [10, 20, -5, 30] gives a rectangle at 10, 20
// that is 0 wide and 30 high. toInt yields 0 for a number with a fraction, so whole coordinates
// are expected.
std::optional<QRect> rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return std::nullopt;
    for (const QJsonValue& v : a) {
        if (!v.isDouble())
            return std::nullopt;
    }
    return QRect(a.at(0).toInt(), a.at(1).toInt(), std::max(0, a.at(2).toInt()), std::max(0, a.at(3).toInt()));
}

} // namespace

HTMLViewPeer::HTMLViewPeer(std::function<void(const QByteArray&)> write, QObject* parent)
    : QObject(parent)
    , write_(std::move(write))
{
    // A clicked link goes to the program, which checks it again before opening it.
    UrlOpener::setOpener([this](const QUrl& url) { send({{QStringLiteral("open"), url.toString()}}); });

    engine_ = std::make_unique<QQmlEngine>();
    KitQml::prepareEngine(*engine_);
    view_ = std::make_unique<QQuickView>(engine_.get(), nullptr);
    // The alpha channel must be requested before the native window is created; without it the
    // transparent color below could not let the parent show through.
    QSurfaceFormat format = view_->format();
    format.setAlphaBufferSize(8);
    view_->setFormat(format);
    view_->setColor(Qt::transparent);
    view_->setFlags(Qt::FramelessWindowHint);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->setSource(QUrl(QStringLiteral("qrc:/Sayloft/HTMLView/HTMLPage.qml")));
    if (view_->status() == QQuickView::Error) {
        for (const QQmlError& error : view_->errors())
            qCCritical(lcUi).noquote() << "HTML view:" << error.toString();
        // The object stays usable without a page: root() is then null and apply returns at once.
        return;
    }
    QObject* root = view_->rootObject();
    auto* controller = qvariant_cast<HTMLViewController*>(root->property("controller"));
    if (controller) {
        connect(controller, &HTMLViewController::heightMeasured, this, [this, controller](double height) {
            if (detaching_) {
                // The emptied page's measures are no view's: the last one, once the page
                // settled, tells that the page is ready for the next view.
                if (detachedAt_.elapsed() >= controller->settleDelay()) {
                    detaching_ = false;
                    send({{QStringLiteral("detached"), true}});
                }
                return;
            }
            send({{QStringLiteral("height"), height}});
        });
    }
}

HTMLViewPeer::~HTMLViewPeer()
{
    // The opener captured this, so it is withdrawn before the members it uses go.
    UrlOpener::setOpener(nullptr);
    // The view goes before parentWindow_: as a child of that window object it would otherwise be
    // deleted with it, and then a second time by view_.
    view_.reset();
    delete parentWindow_;
}

// Compact JSON escapes line feeds inside strings, so the one added here is the only one and each
// message stays a single line.
void HTMLViewPeer::send(const QJsonObject& message)
{
    if (write_)
        write_(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

// One call may bring several lines, or only part of one. After {"visible":true}, a line feed and
// {"bo, the first object is handled and {"bo waits in pending_ for the next call.
void HTMLViewPeer::feed(const QByteArray& data)
{
    pending_ += data;
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        // The line is a copy and leaves pending_ before it is handled, so the buffer already holds
        // just the unread rest when apply runs.
        pending_.remove(0, end + 1);
        handleLine(line);
    }
    if (pending_.size() > kMaxLine) {
        qCWarning(lcUi).noquote() << "HTML view: a request line over" << kMaxLine << "bytes was dropped";
        pending_.clear();
    }
}

void HTMLViewPeer::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) {
        qCWarning(lcUi).noquote() << "HTML view: dropped a request that is no JSON object";
        return;
    }
    apply(doc.object());
}

// Asks the X server and waits for its reply; no reply means that the window id is no longer valid.
// Off X11, or before a native window was created, there is nothing to ask and the answer is true,
// so detach carries on.
bool HTMLViewPeer::nativeWindowExists() const
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The handle is tested first because winId() would create a native window when there is none.
    if (!x11 || !view_->handle())
        return true;
    xcb_connection_t* connection = x11->connection();
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(view_->winId())), &error);
    const bool exists = reply != nullptr;
    // xcb hands both blocks over to the caller; the one not filled is null, which free accepts.
    free(reply);
    free(error);
    return exists;
}

void HTMLViewPeer::detach()
{
    if (parentWindow_) {
        // Hidden before it loses its parent, as a visible view without one would become a
        // top-level window. The parent object is deleted last, once the view is no longer its
        // child.
        view_->setVisible(false);
        view_->setParent(nullptr);
        delete std::exchange(parentWindow_, nullptr);
    }
    // X destroys a window's children with it: a program window that went before this
    // request leaves the page without a window of its own, of no use for the next view.
    if (!nativeWindowExists()) {
        qCInfo(lcUi).noquote() << "HTML view: the page's window went with the program's window";
        emit windowLost();
        return;
    }
    // An already empty body would not change, so no new measurement could be counted on to trigger
    // the answer; it is given at once.
    if (root()->property("body").toString().isEmpty()) {
        send({{QStringLiteral("detached"), true}});
        return;
    }
    // Flag and clock are set before the body is emptied, so that a height reported during that
    // very change is already held back.
    detaching_ = true;
    detachedAt_.start();
    root()->setProperty("body", QString());
}

QObject* HTMLViewPeer::root() const
{
    return view_ ? view_->rootObject() : nullptr;
}

// Keys are independent and may come together; an absent key, or one of the wrong type, mostly
// leaves its setting as it was. They are applied in the fixed order below, whatever their order in
// the message.
void HTMLViewPeer::apply(const QJsonObject& message)
{
    QObject* root = this->root();
    if (!root)
        return;
    if (message.contains(QLatin1String("parent"))) {
        const QJsonValue id = message.value(QLatin1String("parent"));
        if (id.isDouble() && id.toDouble() > 0) {
            // This wraps a window owned by another program; deleting the wrapper does not destroy
            // that window. The former wrapper is deleted only after the view has moved to the new
            // one, since it would take its child along.
            QWindow* parent = QWindow::fromWinId(WId(id.toDouble()));
            view_->setParent(parent);
            delete std::exchange(parentWindow_, parent);
        } else if (id.isDouble() && id.toDouble() == 0) {
            // A parent of 0 ends the request here, so other keys in the same message are not
            // applied.
            detach();
            return;
        }
    }
    if (const auto rect = rectOf(message.value(QLatin1String("geometry"))))
        view_->setGeometry(*rect);
    if (message.contains(QLatin1String("mask"))) {
        // Starts from the full view and cuts out each hole, so an empty list shows everything
        // again. The size is the one set by a geometry key just above; a later resize does not
        // recompute the mask. In a 400 by 300 view, the hole [0, 0, 400, 50] leaves the lower 250
        // rows.
        QRegion shown(QRect(QPoint(0, 0), view_->size()));
        for (const QJsonValue& hole : message.value(QLatin1String("mask")).toArray()) {
            if (const auto rect = rectOf(hole))
                shown -= *rect;
        }
        view_->setMask(shown);
    }
    if (const QJsonValue v = message.value(QLatin1String("body")); v.isString()) {
        detaching_ = false; // a view again: its page's heights count
        root->setProperty("body", v.toString());
    }
    if (const QJsonValue v = message.value(QLatin1String("appearance")); v.isString()) {
        const QString name = v.toString();
        // Any name other than "dark" or "light" selects System.
        const auto appearance = name == u"dark" ? HTMLViewController::Appearance::Dark
            : name == u"light"                  ? HTMLViewController::Appearance::Light
                                                : HTMLViewController::Appearance::System;
        root->setProperty("appearance", int(appearance));
    }
    if (const QJsonValue v = message.value(QLatin1String("backdrop")); v.isObject()) {
        const QJsonObject b = v.toObject();
        root->setProperty("backdropTop", QColor::fromString(b.value(QLatin1String("top")).toString()));
        root->setProperty("backdropBottom", QColor::fromString(b.value(QLatin1String("bottom")).toString()));
        // Without a valid rect the former one stays, while a missing radius becomes 0 and missing
        // round flags become true.
        if (const auto rect = rectOf(b.value(QLatin1String("rect"))))
            root->setProperty("backdropRect", QRectF(*rect));
        root->setProperty("backdropRadius", b.value(QLatin1String("radius")).toDouble());
        root->setProperty("backdropRoundTop", b.value(QLatin1String("roundTop")).toBool(true));
        root->setProperty("backdropRoundBottom", b.value(QLatin1String("roundBottom")).toBool(true));
    }
    // Handled last, so that place, mask and content are set before the view appears. Without a
    // parent window it stays hidden even when asked to show.
    if (const QJsonValue v = message.value(QLatin1String("visible")); v.isBool())
        view_->setVisible(v.toBool() && parentWindow_);
}
