/*
 * Mirrors a Quick item's content, place and visibility to a helper process as JSON objects, one
 * per line, and turns the answer lines into signals or opened links. Entering a window takes a
 * helper and sends it the whole state; leaving the window tells it to hide and gives it back. In
 * between, the setters send single values, while sendPlacement() runs on every frame and compares
 * with the sent values, so an unchanged frame writes nothing. The placed_ flag marks whether the
 * helper knows the current window; clearing it forces a full placement.
 */
#include "ui/kit/HTMLViewHost.h"

#include "core/Logging.h"
#include "ui/kit/HTMLViewHelpers.h"
#include "ui/kit/UrlOpener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQuickWindow>

namespace {

constexpr qsizetype kMaxAnswerLine = 64 * 1024;

QJsonArray rectArray(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

QString colorName(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// A value outside the enumeration also ends up as "system".
QString appearanceName(HTMLViewController::Appearance appearance)
{
    switch (appearance) {
    case HTMLViewController::Appearance::Dark: return QStringLiteral("dark");
    case HTMLViewController::Appearance::Light: return QStringLiteral("light");
    case HTMLViewController::Appearance::System: break;
    }
    return QStringLiteral("system");
}

} // namespace

HTMLViewHost::HTMLViewHost(QQuickItem* parent)
    : QQuickItem(parent)
{
    connect(this, &QQuickItem::visibleChanged, this, &HTMLViewHost::sendPlacement);
    connect(this, &HTMLViewHost::backdropChanged, this, &HTMLViewHost::sendBackdrop);
    connect(this, &HTMLViewHost::holesChanged, this, &HTMLViewHost::sendPlacement);
}

HTMLViewHost::~HTMLViewHost()
{
    stopHelper();
}

QString HTMLViewHost::helperProgram()
{
    return HTMLViewHelpers::program();
}

void HTMLViewHost::setHelperProgram(const QString& path)
{
    HTMLViewHelpers::setProgram(path);
}

// Without a helper the text is only stored; startHelper() sends the stored value once there is
// one.
void HTMLViewHost::setBody(const QString& body)
{
    if (body == body_)
        return;
    body_ = body;
    emit bodyChanged();
    send({{QStringLiteral("body"), body_}});
}

void HTMLViewHost::setAppearance(HTMLViewController::Appearance appearance)
{
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    emit appearanceChanged();
    send({{QStringLiteral("appearance"), appearanceName(appearance_)}});
}

// Gives 0 while the process is still starting, so helperProcessIdChanged is emitted again once it
// has started.
qint64 HTMLViewHost::helperProcessId() const
{
    return helper_ && helper_->state() == QProcess::Running ? helper_->processId() : 0;
}

void HTMLViewHost::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange)
        return;
    // The old window's signals must go first, or its frames would keep triggering placements after
    // the item has moved to another window.
    disconnect(frameConnection_);
    disconnect(windowVisibleConnection_);
    window_ = data.window;
    if (!window_) {
        // Runs while the helper can still be told to leave, so its window does not stay inside one
        // that may be destroyed.
        stopHelper();
        return;
    }
    // Every frame of the window: the item may have moved with anything above it.
    frameConnection_ = connect(window_, &QQuickWindow::afterAnimating, this, &HTMLViewHost::sendPlacement);
    windowVisibleConnection_ = connect(window_, &QWindow::visibleChanged, this, &HTMLViewHost::sendPlacement);
    placed_ = false; // into this window, also with a helper that sat in another
    // Does nothing when the item moved straight from one window to another: the helper stays, and
    // the next frame sends the new parent because placed_ is false.
    startHelper();
}

void HTMLViewHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    sendPlacement();
}

void HTMLViewHost::startHelper()
{
    if (helper_)
        return;
    helper_ = HTMLViewHelpers::shared().take(this);
    connect(helper_, &QProcess::readyReadStandardOutput, this, &HTMLViewHost::readHelper);
    connect(helper_, &QProcess::started, this, &HTMLViewHost::helperProcessIdChanged);
    connect(helper_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            qCWarning(lcUi).noquote() << "The HTML view could not start" << helperProgram() << ":"
                                      << helper_->errorString();
    });
    connect(helper_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            qCWarning(lcUi).noquote() << "The HTML view ended unexpectedly (exit" << code << ")";
        emit helperProcessIdChanged();
    });
    if (helper_->state() == QProcess::Running)
        emit helperProcessIdChanged(); // a kept helper: no start to come
    // State left from a previous helper must not leak into this one: half a line would corrupt its
    // first answer, and old flags would suppress values it has never received.
    pending_.clear();
    placed_ = false;
    sentHolesOnce_ = false;
    // Backdrop, appearance and body go out before the placement, so the helper has its content
    // before it is told to show itself.
    sendBackdrop();
    send({{QStringLiteral("appearance"), appearanceName(appearance_)}, {QStringLiteral("body"), body_}});
    sendPlacement();
}

void HTMLViewHost::stopHelper()
{
    if (!helper_)
        return;
    // Out of this window (which may go) and emptied, for the next view or its end.
    send({{QStringLiteral("visible"), false}, {QStringLiteral("parent"), 0}});
    // helper_ is null before the signal below is emitted, so handlers read process id 0 and
    // nothing more can be sent to a helper being given back.
    QProcess* helper = std::exchange(helper_, nullptr);
    disconnect(helper, nullptr, this, nullptr);
    sentVisible_ = false;
    emit helperProcessIdChanged();
    HTMLViewHelpers::shared().giveBack(helper);
}

void HTMLViewHost::send(const QJsonObject& message)
{
    // Written while the helper starts too: the pipe holds the requests until it reads.
    if (!helper_ || helper_->state() == QProcess::NotRunning)
        return;
    // Compact JSON escapes line breaks within strings, so the newline added here is the only one
    // and marks the end of the message.
    helper_->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

void HTMLViewHost::sendPlacement()
{
    if (!helper_ || !window_)
        return;
    QJsonObject message;
    // A new parent makes the message complete: it forces the geometry, the geometry forces the
    // mask, and the parent also forces the visibility, even if all of these equal the values sent
    // last.
    if (!placed_) {
        message.insert(QStringLiteral("parent"), double(window_->winId()));
        placed_ = true;
    }
    // Rounds outwards to whole pixels so no edge is cut off: x 10.4 with width 20.2 spans 10.4 to
    // 30.6 and becomes x 10 with width 21.
    const QRect geometry = mapRectToScene(boundingRect()).toAlignedRect();
    if (geometry != sentGeometry_ || message.contains(QLatin1String("parent"))) {
        sentGeometry_ = geometry;
        message.insert(QStringLiteral("geometry"), rectArray(geometry));
    }
    QList<QRect> holes;
    for (const QRectF& hole : holes_)
        holes << hole.toAlignedRect();
    // The mask is repeated with each new geometry; sentHolesOnce_ makes sure that even an empty
    // list reaches a new helper once.
    if (holes != sentHoles_ || !sentHolesOnce_ || message.contains(QLatin1String("geometry"))) {
        sentHoles_ = holes;
        sentHolesOnce_ = true;
        QJsonArray list;
        for (const QRect& hole : holes)
            list.append(rectArray(hole));
        message.insert(QStringLiteral("mask"), list);
    }
    // An item without area counts as hidden, as does one whose window is hidden.
    const bool visible = isVisible() && window_->isVisible() && geometry.width() > 0 && geometry.height() > 0;
    if (visible != sentVisible_ || message.contains(QLatin1String("parent"))) {
        sentVisible_ = visible;
        message.insert(QStringLiteral("visible"), visible);
    }
    if (!message.isEmpty())
        send(message);
}

void HTMLViewHost::sendBackdrop()
{
    // A null backdropRect stands for the whole item at its present size.
    const QRect rect = backdropRect_.isNull() ? QRect(0, 0, int(width()), int(height())) : backdropRect_.toRect();
    send({{QStringLiteral("backdrop"),
           QJsonObject{{QStringLiteral("top"), colorName(backdropTop_)},
                       {QStringLiteral("bottom"), colorName(backdropBottom_)},
                       {QStringLiteral("rect"), rectArray(rect)},
                       {QStringLiteral("radius"), backdropRadius_},
                       {QStringLiteral("roundTop"), backdropRoundTop_},
                       {QStringLiteral("roundBottom"), backdropRoundBottom_}}}});
}

void HTMLViewHost::readHelper()
{
    if (!helper_)
        return;
    pending_ += helper_->readAllStandardOutput();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        // The line is removed before it is handled, so a signal handler that leads back here
        // cannot process it twice.
        pending_.remove(0, end + 1);
        handleHelperLine(line);
    }
    // Only an unfinished line is left after the loop; the limit keeps output without newlines from
    // filling the memory.
    if (pending_.size() > kMaxAnswerLine) {
        qCWarning(lcUi).noquote() << "The HTML view sent an overlong line; it was dropped";
        pending_.clear();
    }
}

void HTMLViewHost::handleHelperLine(const QByteArray& line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) {
        qCDebug(lcUi).noquote() << "The HTML view sent a line that is no JSON object; dropped";
        return;
    }
    const QJsonObject message = doc.object();
    // One message may carry both a height and a link. A height of 0 is passed on; negative or
    // non-numeric ones are ignored.
    if (const QJsonValue h = message.value(QLatin1String("height")); h.isDouble() && h.toDouble() >= 0)
        emit heightMeasured(h.toDouble());
    if (const QJsonValue url = message.value(QLatin1String("open")); url.isString()) {
        // Strict parsing leaves a malformed address invalid instead of repairing it into something
        // else.
        const QUrl address(url.toString(), QUrl::StrictMode);
        if (!UrlOpener::open(address))
            qCInfo(lcUi).noquote() << "The HTML view asked to open an address that is not followed; dropped";
    }
}
