/*
 * Passes notifications posted to the default centre on as its own signal, and posts new ones for
 * its callers.
 */
#include "ui/recording/NotificationsBridge.h"

#include "app/core/Notifications.h"

NotificationsBridge::NotificationsBridge(QObject* parent)
    : QObject(parent)
{
    connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this, &NotificationsBridge::posted);
}

void NotificationsBridge::post(const QString& name, const QVariant& object)
{
    postNotification(name, object);
}
