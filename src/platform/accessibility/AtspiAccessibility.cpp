#include "platform/accessibility/AtspiAccessibility.h"

#include "platform/accessibility/AtspiConnections.h"
#include "platform/accessibility/AtspiFocusEvents.h"
#include "platform/accessibility/AtspiNode.h"
#include "platform/accessibility/AtspiRequest.h"

using namespace atspi_backend;

AtspiError atspiErrorForDBusMessage(const QString& message)
{
    const QString m = message.toLower();
    if (m.contains(QLatin1String("timeout")) || m.contains(QLatin1String("timed out"))
        || m.contains(QLatin1String("did not receive a reply")) || m.contains(QLatin1String("noreply")))
        return AtspiError::timedOut;
    if (m.contains(QLatin1String("unknownmethod")) || m.contains(QLatin1String("unknown method"))
        || m.contains(QLatin1String("no such interface")) || m.contains(QLatin1String("unknowninterface"))
        || m.contains(QLatin1String("unknownproperty")) || m.contains(QLatin1String("not supported")))
        return AtspiError::unsupported;
    if (m.contains(QLatin1String("serviceunknown")) || m.contains(QLatin1String("unknownobject"))
        || m.contains(QLatin1String("was not provided")) || m.contains(QLatin1String("no such object"))
        || m.contains(QLatin1String("disconnected")) || m.contains(QLatin1String("defunct")))
        return AtspiError::defunct;
    if (m.contains(QLatin1String("accessdenied")) || m.contains(QLatin1String("access denied")))
        return AtspiError::disabled;
    if (m.contains(QLatin1String("invalidargs")) || m.contains(QLatin1String("invalid arg")))
        return AtspiError::invalidArgument;
    return AtspiError::failed;
}

void AtspiAccessibilityService::setDefaultTimeout(int milliseconds)
{
    defaultTimeoutMs = std::max(1, milliseconds);
}

AccessibleElement AtspiAccessibilityService::focusedElement(qint64 pid)
{
    return focusedElementOf(pid);
}

void AtspiAccessibilityService::post(std::function<void()> task)
{
    postToAccessibilityThread(std::move(task));
}

bool AtspiAccessibilityService::onAccessibilityThread() const
{
    return atspi_backend::onAccessibilityThread();
}

void AtspiAccessibilityService::noteFocusedElement(qint64 pid, const AccessibleElement& element)
{
    if (isAtspiElement(element))
        atspi_backend::noteFocusedElement(pid, element);
}

AccessibleElement AtspiAccessibilityService::applicationElement(qint64 pid)
{
    startFocusEvents();
    AtspiRequest request(defaultTimeoutMs);
    if (!request.started() || !request.hasBus())
        return {};
    request.cutTimeout(false); // the registry's and the bus's answers
    const auto desktop = AccessibleRef::adopt(atspi_get_desktop(0));
    if (!desktop)
        return {};
    noteDesktop(desktop.get());
    const int n = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < n && !AccessibilityDeadline::hasExpired(); ++i) {
        AccessibleRef app = childAt(desktop.get(), i, nullptr);
        if (!app)
            continue;
        keepConnectionOnAccessibilityThread(app.get());
        Error err;
        const guint appPid = atspi_accessible_get_process_id(app.get(), err.out());
        if (!err.isSet() && qint64(appPid) == pid)
            return makeElement(std::move(app));
    }
    return {};
}

AccessibilityService& AccessibilityService::standard()
{
    static AtspiAccessibilityService service;
    return service;
}
