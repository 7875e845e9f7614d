// What an application shows on the bus, asked over the program's own connection to the
// accessibility bus: a program slow to answer holds the asking thread only, never
// libatspi's lock, so the reads of the accessibility thread go on meanwhile.
#include "platform/accessibility/AtspiAccessibility.h"
#include "platform/accessibility/AtspiBus.h"

#include <QDBusArgument>
#include <algorithm>

using namespace atspi_backend;

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

class Asker {
public:
    Asker(QDBusConnection bus, QDeadlineTimer deadline)
        : bus_(std::move(bus))
        , deadline_(deadline)
    {
    }
    // The answer's first argument; none when it did not come in time or was an error.
    std::optional<QVariant> ask(const QString& service, const QString& path, const QString& iface,
                                const QString& method, const QVariantList& args = {})
    {
        if (deadline_.hasExpired())
            return std::nullopt;
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
        m.setArguments(args);
        const int timeoutMs = int(std::clamp<qint64>(deadline_.remainingTime(), 1, 1500));
        const QDBusMessage reply = bus_.call(m, QDBus::Block, deadline_.isForever() ? 1500 : timeoutMs);
        if (!isReply(reply) || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().first();
    }
    QList<ObjectRef> children(const ObjectRef& object)
    {
        const auto answer = ask(object.bus, object.path, accessibleInterface, QStringLiteral("GetChildren"));
        return answer ? objectRefs(*answer) : QList<ObjectRef>();
    }
    std::optional<StateSet> states(const ObjectRef& object)
    {
        const auto answer = ask(object.bus, object.path, accessibleInterface, QStringLiteral("GetState"));
        if (!answer)
            return std::nullopt;
        return statesFromWords(uintArray(*answer));
    }

private:
    QDBusConnection bus_;
    QDeadlineTimer deadline_;
};

} // namespace

WindowExposure AtspiAccessibilityService::exposureOf(qint64 pid, QDeadlineTimer deadline)
{
    const auto bus = accessibilityBus();
    if (!bus)
        return WindowExposure::noWindow;
    Asker asker(*bus, deadline);
    // The applications on the bus, from the registry; the one of this process by the bus
    // daemon's account of its connection.
    std::optional<ObjectRef> application;
    for (const ObjectRef& app : asker.children(
             {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")})) {
        const auto owner = asker.ask(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"),
                                     QStringLiteral("GetConnectionUnixProcessID"), {app.bus});
        if (owner && qint64(owner->toUInt()) == pid) {
            application = app;
            break;
        }
    }
    if (!application)
        return WindowExposure::noWindow;
    // The active window, else the first showing one.
    std::optional<ObjectRef> window;
    for (const ObjectRef& w : asker.children(*application)) {
        const auto states = asker.states(w);
        if (!states)
            continue;
        if (states->has(AccessibleState::active)) {
            window = w;
            break;
        }
        if (!window && states->has(AccessibleState::showing))
            window = w;
    }
    if (!window)
        return WindowExposure::noWindow;
    // Something in it: a first child that is an element (Chromium counts a child it does
    // not show until its renderer's accessibility is on).
    if (const auto first = asker.ask(window->bus, window->path, accessibleInterface, QStringLiteral("GetChildAtIndex"),
                                     {QVariant::fromValue(0)})) {
        const ObjectRef child = objectRef(first->value<QDBusArgument>());
        if (!child.path.isEmpty() && child.path != QLatin1String("/org/a11y/atspi/null"))
            return WindowExposure::content;
    }
    const auto states = asker.states(*window);
    return states && states->has(AccessibleState::focused) ? WindowExposure::content : WindowExposure::emptyWindow;
}
