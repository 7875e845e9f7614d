/*
 * Opens the program's own connection to the accessibility bus and decodes the answers that come
 * over it. Callers take the connection from accessibilityBus, send a message, test the answer with
 * isReply and pass its argument to the matching decoder. The connection is shared between threads
 * under a mutex.
 */
#include "platform/accessibility/AtspiBus.h"

#include "platform/accessibility/AtspiRoles.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QMutex>
#include <QMutexLocker>

namespace atspi_backend {

// The session's accessibility bus, connected once.
std::optional<QDBusConnection> accessibilityBus()
{
    static QMutex mutex;
    static std::optional<QDBusConnection> bus;
    // Held through the blocking calls, so threads arriving together wait for one attempt; a
    // failure is not remembered and the next call tries again.
    QMutexLocker lock(&mutex);
    if (bus && bus->isConnected())
        return bus;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(ask, QDBus::Block, 2000);
    if (!address.isValid() || address.value().isEmpty())
        return std::nullopt;
    const QString name = QStringLiteral("sayloft-accessibility-bulk");
    // Qt returns an existing connection of the same name, so a dead one is dropped first.
    QDBusConnection::disconnectFromBus(name);
    QDBusConnection connection = QDBusConnection::connectToBus(address.value(), name);
    if (!connection.isConnected())
        return std::nullopt;
    bus = connection;
    return bus;
}

StateSet statesFromWords(const QList<uint>& words)
{
    static const auto table = atspiStatesAskedAbout();
    StateSet out;
    for (const auto& [bit, ours] : table) {
        // State 33, for example, is bit 1 of word 1; a state past the last word received counts as
        // unset.
        const int word = bit / 32;
        if (word < words.size() && (words[word] >> (bit % 32)) & 1u)
            out.add(ours);
    }
    return out;
}

QList<uint> uintArray(const QVariant& v)
{
    QList<uint> out;
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            uint x = 0;
            arg >> x;
            out << x;
        }
        arg.endArray();
    } else {
        out = v.value<QList<uint>>();
    }
    return out;
}

// Reading moves arg past one structure of bus name and path, which lets objectRefs call this until
// the array ends.
ObjectRef objectRef(const QDBusArgument& arg)
{
    ObjectRef ref;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> ref.bus >> path;
    arg.endStructure();
    ref.path = path.path();
    return ref;
}

QList<ObjectRef> objectRefs(const QVariant& v)
{
    QList<ObjectRef> out;
    if (!v.canConvert<QDBusArgument>())
        return out;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd())
        out << objectRef(arg);
    arg.endArray();
    return out;
}

bool isReply(const QDBusMessage& m)
{
    return m.type() == QDBusMessage::ReplyMessage;
}

} // namespace atspi_backend
