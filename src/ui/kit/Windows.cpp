/*
 * Creates, places and fills the three kinds of window: recording, onboarding and normal. Placement
 * is computed from plain rectangles, with the screen's area passed in, and the factories apply the
 * result around a common QML loader. The recording window gets its size from its content, whereas
 * in the other two the content follows the window. Normal windows also share a list of open
 * instances and the last known decoration margins, which steer where the next one opens, and they
 * store their frame as the user moves or resizes them.
 */
#include "ui/kit/Windows.h"

#include "core/Logging.h"
#include "platform/x11/Compositor.h"
#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtMath>
#include <QQmlProperty>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

// The window is also the QObject parent, so this object is destroyed with it and window_ does not
// outlive its target.
CloseAction::CloseAction(QWindow* window)
    : QObject(window)
    , window_(window)
{
}

void CloseAction::call()
{
    window_->close();
}

bool WindowPlacement::isFrameOutsideVisibleScreen(const QRect& frame, const std::optional<QRect>& visibleArea)
{
    qCDebug(lcUi).noquote() << QStringLiteral("Checking that proposed frame is within screen bounds (%1, %2, %3, %4)")
                                   .arg(frame.x())
                                   .arg(frame.y())
                                   .arg(frame.width())
                                   .arg(frame.height());
    if (!visibleArea)
        return false;
    const QRect& v = *visibleArea;
    // The far edges are x + width rather than QRect::right(), which is one less, and are summed in
    // 64 bits so that extreme stored positions cannot overflow. A frame at x 450 and 600 wide ends
    // at 1050 and still fits an area that ends at 1050.
    const qint64 frameMaxX = qint64(frame.x()) + frame.width(), frameMaxY = qint64(frame.y()) + frame.height();
    const qint64 visMaxX = qint64(v.x()) + v.width(), visMaxY = qint64(v.y()) + v.height();
    return v.x() > frame.x() || frameMaxX > visMaxX || v.y() > frame.y() || frameMaxY > visMaxY;
}

QSize WindowPlacement::recordingWindowSize(bool minimized)
{
    return minimized ? QSize(200, 80) : QSize(600, 120);
}

QPoint WindowPlacement::recordingWindowOrigin(const std::optional<QPoint>& storedOrigin, bool minimized,
                                              const std::optional<QRect>& visibleArea)
{
    const QSize size = recordingWindowSize(minimized);
    const QPoint proposed = storedOrigin.value_or(QPoint(450, 400));
    const bool outside = isFrameOutsideVisibleScreen(QRect(proposed, size), visibleArea);
    // The 450, 400 default survives only when no visible area is known. On a 1920 x 1080 area at
    // 0, 0 the large window is centred at (1920 - 600) / 2 = 660 and (1080 - 120) / 2 = 480.
    if ((!storedOrigin || outside) && visibleArea) {
        const QRect& v = *visibleArea;
        return QPoint(v.x() + (v.width() - size.width()) / 2, v.y() + (v.height() - size.height()) / 2);
    }
    return proposed;
}

std::optional<QRect> WindowPlacement::primaryVisibleArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty())
            return std::nullopt;
        screen = screens.first();
    }
    return screen->availableGeometry();
}

RecordingWindow::RecordingWindow(QQmlEngine* engine, QWindow* parent)
    : QQuickView(engine, parent)
{
    // Never takes the focus: the result is pasted into the application that had it.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeViewToRootObject);
    setMinimumSize(QSize(0, 0));
    // Asked once, at construction: a compositor that starts or stops later does not change how
    // this window is shaped.
    shapedByMask_ = !compositingManagerRunning();
    if (shapedByMask_) {
        connect(this, &QWindow::widthChanged, this, &RecordingWindow::updateMask);
        connect(this, &QWindow::heightChanged, this, &RecordingWindow::updateMask);
    }
}

void RecordingWindow::setCornerRadius(double radius)
{
    if (qFuzzyCompare(radius, cornerRadius_))
        return;
    // The radius is stored first because updateMask() reads it, and the mask is in place before
    // listeners hear of the change.
    cornerRadius_ = radius;
    updateMask();
    emit cornerRadiusChanged();
}

void RecordingWindow::updateMask()
{
    // Nothing to shape while a side is zero; the size signals connected in the constructor call
    // this again once the window has a size.
    if (!shapedByMask_ || width() <= 0 || height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), cornerRadius_, cornerRadius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

namespace {

// Both names are pasted into QML source, so they are limited to identifier characters. The dotted
// form accepts "Sayloft.History"; the other needs a single capitalised name such as "HistoryView".
bool isQmlName(const QString& name, bool dotted)
{
    static const QRegularExpression uri(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    static const QRegularExpression type(QStringLiteral("^[A-Z][A-Za-z0-9_]*$"));
    return (dotted ? uri : type).match(name).hasMatch();
}

void logErrors(const QList<QQmlError>& errors)
{
    for (const auto& error : errors)
        qCCritical(lcUi).noquote() << "QML error" << error.toString();
}

QSize onboardingSize(QQuickItem* root)
{
    // Each side falls back on its own when the root is null or gives no implicit size. Fractions
    // round up so the content is not cut: 300.2 becomes 301.
    const int width = root && root->implicitWidth() > 0 ? qCeil(root->implicitWidth()) : 550;
    const int height = root && root->implicitHeight() > 0 ? qCeil(root->implicitHeight()) : 250;
    return QSize(width, height);
}

void fitOnboardingWindow(QQuickView* window, bool centre)
{
    QSize size = onboardingSize(window->rootObject());
    const auto area = WindowPlacement::primaryVisibleArea();
    if (area)
        size = size.boundedTo(area->size());
    // Equal minimum and maximum sizes keep the user from resizing the window, so both must move
    // together whenever the content changes size.
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    QRect frame(centre ? QPoint(0, 0) : window->position(), size);
    if (area) {
        if (centre)
            frame.moveCenter(area->center());
        // QRect's bottom() and right() are inclusive, hence the + 1. In an area 1080 high from 0,
        // a window 700 high may have its top at 1079 + 1 - 700 = 380 at most. The size was bounded
        // to the area above, which keeps the upper limit from falling below the lower one.
        frame.moveTop(qBound(area->top(), frame.top(), area->bottom() + 1 - size.height()));
        frame.moveLeft(qBound(area->left(), frame.left(), area->right() + 1 - size.width()));
    }
    window->setGeometry(frame);
}

} // namespace

bool hostQmlContent(QQuickView* view, const QmlContent& content)
{
    QQmlEngine* engine = view->engine();
    // Parented to the view as a fallback, but each path out of this function deletes it
    // explicitly.
    auto* component = new QQmlComponent(engine, view);
    if (!content.source.isEmpty()) {
        component->loadUrl(content.source);
    } else {
        if (!isQmlName(content.uri, true) || !isQmlName(content.type, false)) {
            qCCritical(lcUi).noquote() << "Not a QML module type:" << content.uri << content.type;
            delete component;
            return false;
        }
        const QString qml = QStringLiteral("import %1\n%2 {}\n").arg(content.uri, content.type);
        // The URL names the generated document in error messages and is the base for its relative
        // paths.
        component->setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/sayloft/windows/%1.qml").arg(content.type)));
    }
    if (component->isError()) {
        logErrors(component->errors());
        delete component;
        return false;
    }
    // Creation is split in two so that the initial properties are set before bindings and
    // completion handlers run; completeCreate() must follow on the object begun here.
    QObject* object = component->beginCreate(engine->rootContext());
    if (!object) {
        logErrors(component->errors());
        delete component;
        return false;
    }
    QVariantMap properties = content.properties;
    // Added only when the root declares the property, as setting one that does not exist is an
    // error. It replaces a closeAction given by the caller.
    if (object->metaObject()->indexOfProperty("closeAction") >= 0)
        properties.insert(QStringLiteral("closeAction"), QVariant::fromValue<QObject*>(new CloseAction(view)));
    component->setInitialProperties(object, properties);
    component->completeCreate();
    if (component->isError()) {
        logErrors(component->errors());
        delete object;
        delete component;
        return false;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qCCritical(lcUi).noquote() << "QML root is not an item:" << content.source.toString() << content.type;
        delete object;
        delete component;
        return false;
    }
    view->setContent(QUrl(), nullptr, item);
    delete component;
    return true;
}

RecordingWindow* makeRecordingWindow(QQmlEngine* engine, const QUrl& source, const QVariantMap& properties,
                                     const std::optional<QPoint>& origin, bool minimized)
{
    auto* window = new RecordingWindow(engine);
    const QSize size = WindowPlacement::recordingWindowSize(minimized);
    const QPoint position
        = WindowPlacement::recordingWindowOrigin(origin, minimized, WindowPlacement::primaryVisibleArea());
    window->setGeometry(QRect(position, size));
    // The result is not checked: after a failed load the errors are logged and the empty window is
    // still shown.
    hostQmlContent(window, QmlContent::file(source, properties));
    window->setPosition(position); // content sizing keeps the top-left corner
    // 16 is also the initial radius, so for the large window this call returns early and the mask,
    // if used, comes from the size changes alone.
    window->setCornerRadius(minimized ? 24 : 16);
    // Shown and raised, never activated: it takes no focus (Qt::WindowDoesNotAcceptFocus).
    window->show();
    window->raise();
    return window;
}

QQuickView* makeOnboardingWindow(QQmlEngine* engine, const QmlContent& content)
{
    auto* window = new QQuickView(engine, nullptr);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setColor(Qt::transparent);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Without a root yet this gives the 550 x 250 start size; the second fit below uses the
    // content's real size.
    fitOnboardingWindow(window, true);
    if (hostQmlContent(window, content)) {
        QQuickItem* root = window->rootObject();
        fitOnboardingWindow(window, true);
        // Later fits do not centre, so a window the user has moved stays where it is unless it
        // would leave the area. The window is the connection's context, which ends the connection
        // with it.
        auto follow = [window] { fitOnboardingWindow(window, false); };
        QObject::connect(root, &QQuickItem::implicitWidthChanged, window, follow);
        QObject::connect(root, &QQuickItem::implicitHeightChanged, window, follow);
    }
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}

QQuickView* makeOnboardingWindow(QQmlEngine* engine, const QUrl& source, const QVariantMap& properties)
{
    return makeOnboardingWindow(engine, QmlContent::file(source, properties));
}

QRect WindowPlacement::normalWindowFrame(const std::optional<QRect>& savedFrame,
                                         const std::optional<QRect>& visibleArea, const QMargins& margins,
                                         const QList<QPoint>& occupied)
{
    const bool useSaved = savedFrame && savedFrame->isValid() && savedFrame->width() > 0 && savedFrame->height() > 0;
    QRect frame = useSaved ? *savedFrame : QRect(0, 0, 750, 900);
    if (!visibleArea)
        return frame;
    // The area the client may take once the decorations are around it.
    const QRect area = visibleArea->marginsRemoved(margins);
    // The size is cut before centring and clamping, which depend on it. With no margins and a 1000
    // x 800 area at 0, 0, the default 750 x 900 becomes 750 x 800 and is centred at 125, 0.
    frame.setSize(frame.size().boundedTo(area.size().expandedTo(QSize(1, 1))));
    if (!useSaved)
        frame.moveCenter(area.center());
    const auto clamp = [&area](QRect r) {
        r.moveLeft(qBound(area.left(), r.left(), area.right() + 1 - r.width()));
        r.moveTop(qBound(area.top(), r.top(), area.bottom() + 1 - r.height()));
        return r;
    };
    frame = clamp(frame);
    // Each round moves off a taken corner. From 585, 90 with both that and 617, 122 taken, the
    // frame ends at 649, 154 if the area has room. The loop is bounded by the number of taken
    // places and stops early when clamping holds the frame in the far corner.
    for (int step = 0; step < occupied.size() && occupied.contains(frame.topLeft()); ++step) {
        const QRect next = clamp(frame.translated(kCascadeStep, kCascadeStep));
        if (next.topLeft() == frame.topLeft())
            break;
        frame = next;
    }
    return frame;
}

namespace {

// The open normal windows, so that a new one does not open exactly over another, and the
// decorations the window manager gave the last one framed, for the next one's first place.
QList<NormalWindow*>& openNormalWindows()
{
    // Holds plain pointers without owning them; each window adds itself in its constructor and
    // must remove itself in its destructor.
    static QList<NormalWindow*> windows;
    return windows;
}

QMargins& lastFrameMargins()
{
    static QMargins margins;
    return margins;
}

QList<QPoint> occupiedOrigins(const NormalWindow* except)
{
    QList<QPoint> origins;
    // Hidden windows do not block a place.
    for (const NormalWindow* window : openNormalWindows())
        if (window != except && window->isVisible())
            origins << window->position();
    return origins;
}

} // namespace

NormalWindow::NormalWindow(QQmlEngine* engine, const QString& autosaveName, std::function<void()> onClose)
    : QQuickView(engine, nullptr)
    , autosaveName_(autosaveName)
    , onClose_(std::move(onClose))
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    const QVariant saved = UserDefaults::current().value(frameKey(autosaveName_));
    std::optional<QRect> savedFrame;
    if (saved.isValid() && saved.toRect().isValid())
        savedFrame = saved.toRect();
    // Marks the move and resize events sent during setGeometry() as the program's own, so that
    // event() does not store them as the user's choice.
    restoring_ = true;
    setGeometry(WindowPlacement::normalWindowFrame(savedFrame, WindowPlacement::primaryVisibleArea(),
                                                   lastFrameMargins(), occupiedOrigins(this)));
    restoring_ = false;
    openNormalWindows().append(this);
}

NormalWindow::~NormalWindow()
{
    openNormalWindows().removeAll(this);
}

void NormalWindow::fitFrameToVisibleArea()
{
    const QMargins margins = frameMargins();
    // Null margins mean no decorations are known, so the values remembered from an earlier window
    // are kept.
    if (margins.isNull())
        return;
    lastFrameMargins() = margins;
    // The current geometry stands in for the saved frame and no occupied places are passed, so the
    // window is shrunk or pushed inside but does not cascade again.
    const QRect fitted = WindowPlacement::normalWindowFrame(geometry(), WindowPlacement::primaryVisibleArea(), margins);
    if (fitted == geometry())
        return;
    restoring_ = true;
    setGeometry(fitted);
    restoring_ = false;
}

QString NormalWindow::frameKey(const QString& autosaveName)
{
    // "Download model" gives "windowFrameDownloadmodel"; names that differ only in spaces share
    // one stored frame.
    QString name = autosaveName;
    name.remove(u' ');
    return QStringLiteral("windowFrame") + name;
}

bool NormalWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Runs before the base class handles the event, so the window has not yet been closed when
        // the callback is called.
        if (onClose_)
            onClose_();
        break;
    case QEvent::Expose:
        // The decorations are known once the window manager has framed the window; the
        // frame is fitted once each time the window is shown.
        if (isExposed() && !fittedSinceShown_) {
            fittedSinceShown_ = true;
            // Deferred to the next event loop pass so the geometry does not change inside the
            // expose handling; with this as context, the call is dropped if the window is
            // destroyed first.
            QTimer::singleShot(0, this, &NormalWindow::fitFrameToVisibleArea);
        }
        break;
    case QEvent::Hide: fittedSinceShown_ = false; break;
    case QEvent::Move:
    case QEvent::Resize:
        if (!restoring_ && isVisible())
            saveFrame();
        break;
    default: break;
    }
    return QQuickView::event(event);
}

void NormalWindow::saveFrame()
{
    UserDefaults::current().setValue(frameKey(autosaveName_), geometry());
}

NormalWindow* makeNormalWindow(QQmlEngine* engine, const QString& autosaveName, const QmlContent& content,
                               std::function<void()> onClose)
{
    auto* window = new NormalWindow(engine, autosaveName, std::move(onClose));
    // The window is returned even when loading fails, then without content; showing it is left to
    // the caller.
    hostQmlContent(window, content);
    return window;
}

NormalWindow* makeNormalWindow(QQmlEngine* engine, const QString& autosaveName, const QUrl& source,
                               const QVariantMap& properties, std::function<void()> onClose)
{
    return makeNormalWindow(engine, autosaveName, QmlContent::file(source, properties), std::move(onClose));
}
