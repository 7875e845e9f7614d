#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The application-wide notifications, for the recording window's QML.
class NotificationsBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Notifications)
    QML_SINGLETON
public:
    explicit NotificationsBridge(QObject* parent = nullptr);
    Q_INVOKABLE void post(const QString& name, const QVariant& object = QVariant());

signals:
    void posted(const QString& name, const QVariant& object);
};
