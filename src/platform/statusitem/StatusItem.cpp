/*
 * Draws the status icons from SVG text and shows them through the system tray. A state name passes
 * from setIcon() through statusIconImage() to svgFor(), which picks colour and badge. Whether a
 * menu is set decides if clicks open it or go out as signals.
 */
#include "platform/statusitem/StatusItem.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace {

// A microphone in a rounded square; the colour tells the state.
QByteArray svgFor(const QString& name)
{
    // Grey is kept for "Icon" and for any name not matched below.
    QString fill = QStringLiteral("#6b7280");
    QString extra;
    if (name == QLatin1String("IconRecording"))
        fill = QStringLiteral("#dc2626");
    else if (name == QLatin1String("IconWorking"))
        fill = QStringLiteral("#2563eb");
    else if (name == QLatin1String("IconLoading")) {
        fill = QStringLiteral("#9ca3af");
        extra = QStringLiteral("<circle cx='26' cy='26' r='4' fill='#f59e0b'/>");
    } else if (name == QLatin1String("IconComplete")) {
        fill = QStringLiteral("#16a34a");
        extra = QStringLiteral("<path d='M20 26 l3 3 l6 -7' stroke='white' stroke-width='2.5' fill='none'/>");
    }
    // The badge is put in last and so is painted over the microphone; an empty one adds nothing.
    const QString svg
        = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
                         "<rect x='1' y='1' width='30' height='30' rx='7' fill='%1'/>"
                         "<rect x='12' y='6' width='8' height='13' rx='4' fill='white'/>"
                         "<path d='M9 15 a7 7 0 0 0 14 0' stroke='white' stroke-width='2' fill='none'/>"
                         "<line x1='16' y1='22' x2='16' y2='26' stroke='white' stroke-width='2'/>%2</svg>")
              .arg(fill, extra);
    return svg.toUtf8();
}

} // namespace

QIcon statusIconImage(const QString& name)
{
    QSvgRenderer renderer(svgFor(name));
    QIcon icon;
    // Each size is rendered from the shapes, so small icons are not scaled down from a large one.
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap's content is undefined; without this the corners outside the rounded square
        // could show rubbish.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        icon.addPixmap(pixmap);
    }
    return icon;
}

TrayStatusItem::TrayStatusItem(QObject* parent)
    : StatusItem(parent)
    , tray_(new QSystemTrayIcon(this))
{
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A context click needs nothing here, as the tray opens the menu set with setContextMenu()
        // itself.
        if (menu_) {
            if (reason == QSystemTrayIcon::Trigger)
                menu_->popup(QCursor::pos()); // any click opens the menu
            return;
        }
        if (reason == QSystemTrayIcon::Context)
            emit rightClicked();
        else if (reason == QSystemTrayIcon::Trigger)
            emit leftClicked();
    });
    // The icon is set before show(), since a tray entry without one has nothing to display.
    setIcon(QStringLiteral("Icon"));
    tray_->setToolTip(QStringLiteral("Sayloft"));
    tray_->show();
}

void TrayStatusItem::setIcon(const QString& name)
{
    icon_ = name;
    tray_->setIcon(statusIconImage(name));
}

void TrayStatusItem::showMessage(const QString& title, const QString& text)
{
    tray_->showMessage(title, text, QSystemTrayIcon::Information, 8000);
}

void TrayStatusItem::setMenu(QMenu* menu)
{
    // The tray does not take ownership: the menu must live until another, or null, is set. Null
    // brings the click signals back.
    menu_ = menu;
    tray_->setContextMenu(menu);
}

void TrayStatusItem::popUpMenu(QMenu* menu)
{
    // Independent of the menu set above. popup() returns at once, so the menu must outlive this
    // call.
    if (menu)
        menu->popup(QCursor::pos());
}
