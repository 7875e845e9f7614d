// The session's accessibility switches (org.a11y.Status on the bus launcher) and the
// desktop's toolkit setting.
#include "platform/accessibility/AtspiAccessibility.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace {
QDBusInterface statusInterface()
{
    // The generic Properties interface is addressed, not org.a11y.Status itself, so the same proxy
    // serves Get and Set; the callers name org.a11y.Status as an argument.
    return QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
}

// False means off or no valid answer; the two cannot be told apart here.
bool statusProperty(const char* name)
{
    auto iface = statusInterface();
    QDBusReply<QDBusVariant> reply
        = iface.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QString::fromLatin1(name));
    return reply.isValid() && reply.value().variant().toBool();
}

bool setStatusProperty(const char* name, bool value)
{
    auto iface = statusInterface();
    // Set expects a variant, so the bool is wrapped in QDBusVariant; a bare one would go out with
    // the wrong D-Bus type.
    QDBusMessage reply = iface.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QString::fromLatin1(name),
                                    QVariant::fromValue(QDBusVariant(value)));
    // True means only that Set was answered without an error; the property is not read back.
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace

bool AtspiAccessibilityService::isEnabled()
{
    return statusProperty("IsEnabled");
}
bool AtspiAccessibilityService::setEnabled(bool enabled)
{
    return setStatusProperty("IsEnabled", enabled);
}
bool AtspiAccessibilityService::isScreenReaderEnabled()
{
    return statusProperty("ScreenReaderEnabled");
}
// Writes this one switch and leaves IsEnabled for setEnabled to write.
bool AtspiAccessibilityService::setScreenReaderEnabled(bool enabled)
{
    return setStatusProperty("ScreenReaderEnabled", enabled);
}

void AtspiAccessibilityService::enableToolkitAccessibility()
{
    // Fire and forget: the setting is read by programs as they start.
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    // Without the gsettings program nothing is changed and the caller is not told.
    if (!gsettings.isEmpty())
        QProcess::startDetached(gsettings,
                                {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                 QStringLiteral("toolkit-accessibility"), QStringLiteral("true")});
}
