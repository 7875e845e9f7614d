/*
 * Delivers named notifications through a single Qt signal that carries the name and the object.
 * Each observer is connected to that signal with its own name filter, so a post reaches every
 * connected lambda and only the matching ones call their handler.
 */
#include "app/core/Notifications.h"

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated on first use and never deleted, so it outlives the observers and posts of static
    // destruction.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    emit posted(name, object);
}

void NotificationCenter::observe(const QString& name, std::function<void(const QVariant&)> handler)
{
    // With the center itself as context, the connection lasts as long as the process.
    observe(name, this, std::move(handler));
}

void NotificationCenter::observe(const QString& name, QObject* context, std::function<void(const QVariant&)> handler)
{
    // Direct connection: the handler runs on the poster's thread, like the posts it observes.
    connect(this, &NotificationCenter::posted, context,
            [name, handler = std::move(handler)](const QString& posted, const QVariant& object) {
                if (posted == name)
                    handler(object);
            },
            Qt::DirectConnection);
}

void postNotification(const QString& name, const QVariant& object)
{
    NotificationCenter::defaultCenter().post(name, object);
}

void observeNotification(const QString& name, std::function<void(const QVariant&)> handler)
{
    NotificationCenter::defaultCenter().observe(name, std::move(handler));
}
