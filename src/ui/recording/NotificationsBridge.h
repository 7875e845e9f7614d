#pragma once

#include "core/Notifications.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The notification hub as the QML singleton `Notifications`: QML connects to its signals
// and calls them to post.
struct NotificationsForeign {
    Q_GADGET
    QML_FOREIGN(Notifications)
    QML_NAMED_ELEMENT(Notifications)
    QML_SINGLETON
public:
    static Notifications* create(QQmlEngine*, QJSEngine*)
    {
        Notifications* hub = &Notifications::hub();
        QJSEngine::setObjectOwnership(hub, QJSEngine::CppOwnership);
        return hub;
    }
};
