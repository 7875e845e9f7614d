#pragma once

// The accessibility bus asked over a connection of this program's own, past libatspi and
// its request lock: what a read at once (AtspiBulkRead) and the exposure check share.
// Internal to the AT-SPI backend; any thread.

#include "platform/accessibility/AccessibleTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QDBusArgument;

namespace atspi_backend {

// The session's accessibility bus, connected once; none without one.
std::optional<QDBusConnection> accessibilityBus();

// An object on the bus: its bus name and path.
struct ObjectRef {
    QString bus;
    QString path;
};
ObjectRef objectRef(const QDBusArgument& arg);
QList<ObjectRef> objectRefs(const QVariant& v);
QList<uint> uintArray(const QVariant& v);
// The states the code asks about, from GetState's words.
StateSet statesFromWords(const QList<uint>& words);
bool isReply(const QDBusMessage& m);

} // namespace atspi_backend
