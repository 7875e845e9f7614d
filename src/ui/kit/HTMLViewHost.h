#pragma once

#include "ui/kit/HTMLViewController.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QProcess;

// The program's side of the HTML view: the page runs in the helper program
// sayloft-html-view (its web engine never loads here), whose window is placed over this
// item inside the item's window and follows its place and visibility. The item takes a
// helper (HTMLViewHelpers) when it first sits in a window and gives it back when it leaves
// the window or ends: the helper is then kept for the next view or ended. A link the page
// hands back is opened only when UrlOpener allows it.
class HTMLViewHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(HTMLViewController::Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    // The window's background behind the item (see the helper's page): a vertical
    // gradient over backdropRect (item coordinates) with rounded corners.
    Q_PROPERTY(QColor backdropTop MEMBER backdropTop_ NOTIFY backdropChanged)
    Q_PROPERTY(QColor backdropBottom MEMBER backdropBottom_ NOTIFY backdropChanged)
    Q_PROPERTY(QRectF backdropRect MEMBER backdropRect_ NOTIFY backdropChanged)
    Q_PROPERTY(double backdropRadius MEMBER backdropRadius_ NOTIFY backdropChanged)
    Q_PROPERTY(bool backdropRoundTop MEMBER backdropRoundTop_ NOTIFY backdropChanged)
    Q_PROPERTY(bool backdropRoundBottom MEMBER backdropRoundBottom_ NOTIFY backdropChanged)
    // Parts of the item where the window's own controls show through (item coordinates).
    Q_PROPERTY(QList<QRectF> holes MEMBER holes_ NOTIFY holesChanged)
    Q_PROPERTY(qint64 helperProcessId READ helperProcessId NOTIFY helperProcessIdChanged)
public:
    explicit HTMLViewHost(QQuickItem* parent = nullptr);
    ~HTMLViewHost() override;

    // The helper program (HTMLViewHelpers::program).
    static QString helperProgram();
    static void setHelperProgram(const QString& path);

    QString body() const { return body_; }
    void setBody(const QString& body);
    HTMLViewController::Appearance appearance() const { return appearance_; }
    void setAppearance(HTMLViewController::Appearance appearance);
    // The helper's process id while it runs, else 0.
    qint64 helperProcessId() const;

    // Handles one answer line of the helper (height, link to open); others are dropped.
    void handleHelperLine(const QByteArray& line);

signals:
    void bodyChanged();
    void appearanceChanged();
    void backdropChanged();
    void holesChanged();
    void helperProcessIdChanged();
    void heightMeasured(double height);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void startHelper();
    void stopHelper();
    void send(const QJsonObject& message);
    void sendPlacement();
    void sendBackdrop();
    void readHelper();

    QString body_;
    HTMLViewController::Appearance appearance_ = HTMLViewController::Appearance::System;
    QColor backdropTop_ = Qt::transparent;
    QColor backdropBottom_ = Qt::transparent;
    QRectF backdropRect_;
    double backdropRadius_ = 0;
    bool backdropRoundTop_ = true;
    bool backdropRoundBottom_ = true;
    QList<QRectF> holes_;

    QProcess* helper_ = nullptr;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frameConnection_;
    QMetaObject::Connection windowVisibleConnection_;
    QByteArray pending_;
    // What the helper was last told, so that a frame sends only changes.
    QRect sentGeometry_;
    bool sentVisible_ = false;
    bool placed_ = false;
    QList<QRect> sentHoles_;
    bool sentHolesOnce_ = false;
};
