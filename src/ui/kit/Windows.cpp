#include "ui/kit/Windows.h"

#include "core/Logging.h"
#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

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
                       .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    if (!visibleArea)
        return false;
    const QRect& v = *visibleArea;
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
}

void RecordingWindow::setCornerRadius(double radius)
{
    if (qFuzzyCompare(radius, cornerRadius_))
        return;
    cornerRadius_ = radius;
    emit cornerRadiusChanged();
}

namespace {

void hostView(QQuickView* view, const QUrl& source, const QVariantMap& properties)
{
    QVariantMap initial = properties;
    view->setInitialProperties(initial);
    view->setSource(source);
    if (view->status() == QQuickView::Error) {
        for (const auto& error : view->errors())
            qCCritical(lcUi).noquote() << "QML error" << error.toString();
        return;
    }
    if (QQuickItem* root = view->rootObject()) {
        QQmlProperty closeProperty(root, QStringLiteral("closeAction"));
        if (closeProperty.isValid())
            closeProperty.write(QVariant::fromValue<QObject*>(new CloseAction(view)));
    }
}

} // namespace

RecordingWindow* makeRecordingWindow(QQmlEngine* engine, const QUrl& source, const QVariantMap& properties,
                                     const std::optional<QPoint>& origin, bool minimized)
{
    auto* window = new RecordingWindow(engine);
    const QSize size = WindowPlacement::recordingWindowSize(minimized);
    const QPoint position = WindowPlacement::recordingWindowOrigin(origin, minimized, WindowPlacement::primaryVisibleArea());
    window->setGeometry(QRect(position, size));
    hostView(window, source, properties);
    window->setPosition(position); // content sizing keeps the top-left corner
    window->setCornerRadius(minimized ? 24 : 16);
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}

QQuickView* makeOnboardingWindow(QQmlEngine* engine, const QUrl& source, const QVariantMap& properties)
{
    auto* window = new QQuickView(engine, nullptr);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setColor(Qt::transparent);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    const QSize size(480, 250);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    const auto area = WindowPlacement::primaryVisibleArea();
    QRect frame(QPoint(0, 0), size);
    if (area)
        frame.moveCenter(area->center());
    window->setGeometry(frame);
    hostView(window, source, properties);
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}

NormalWindow::NormalWindow(QQmlEngine* engine, const QString& autosaveName, std::function<void()> onClose)
    : QQuickView(engine, nullptr)
    , autosaveName_(autosaveName)
    , onClose_(std::move(onClose))
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    QRect frame(0, 0, 750, 900);
    if (const auto area = WindowPlacement::primaryVisibleArea())
        frame.moveCenter(area->center());
    const QVariant saved = UserDefaults::shared().value(frameKey(autosaveName_));
    const QRect savedFrame = saved.toRect();
    if (savedFrame.isValid() && savedFrame.width() > 0 && savedFrame.height() > 0)
        frame = savedFrame;
    restoring_ = true;
    setGeometry(frame);
    restoring_ = false;
}

QString NormalWindow::frameKey(const QString& autosaveName)
{
    QString name = autosaveName;
    name.remove(u' ');
    return QStringLiteral("windowFrame") + name;
}

bool NormalWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (onClose_)
            onClose_();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (!restoring_ && isVisible())
            saveFrame();
        break;
    default:
        break;
    }
    return QQuickView::event(event);
}

void NormalWindow::saveFrame()
{
    UserDefaults::shared().setValue(frameKey(autosaveName_), geometry());
}

NormalWindow* makeNormalWindow(QQmlEngine* engine, const QString& autosaveName, const QUrl& source,
                               const QVariantMap& properties, std::function<void()> onClose)
{
    auto* window = new NormalWindow(engine, autosaveName, std::move(onClose));
    hostView(window, source, properties);
    return window;
}
