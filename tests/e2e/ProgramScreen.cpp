/*
 * Finds elements of a running program by role and name and clicks them. elementsOf flattens the
 * accessibility tree into a list, which describe and findShown then filter; waitForShown repeats
 * findShown, with a new walk of the tree at every try, until it succeeds or time runs out. Nothing
 * is cached between calls.
 */
#include "ProgramScreen.h"

#include "support/TestSupport.h"

#include <QProcess>

namespace e2e {

// The application element comes first in the list, and the walk ends at 5000 elements. Children go
// on the stack in reverse so that they come off in tree order.
std::vector<AccessibleElement> elementsOf(qint64 pid)
{
    std::vector<AccessibleElement> out;
    const AccessibleElement app = AccessibilityService::current().applicationElement(pid);
    if (!app)
        return out;
    std::vector<AccessibleElement> stack{app};
    while (!stack.empty() && out.size() < 5000) {
        const AccessibleElement e = stack.back();
        stack.pop_back();
        out.push_back(e);
        if (const auto children = e.children(); children.ok())
            for (auto it = children.value().rbegin(); it != children.value().rend(); ++it)
                stack.push_back(*it);
    }
    return out;
}

QString nameOf(const AccessibleElement& element)
{
    const auto name = element.name();
    return name.ok() ? name.value() : QString();
}

QString roleOf(const AccessibleElement& element)
{
    const auto role = element.role();
    return role.ok() ? role.value().role : QString();
}

QStringList describe(qint64 pid)
{
    QStringList out;
    for (const AccessibleElement& e : elementsOf(pid))
        if (const QString name = nameOf(e); !name.isEmpty())
            out << roleOf(e) + u' ' + name;
    return out;
}

// States and extents must both be readable, and the frame non-empty; otherwise the search goes on
// to the next element with that role and name.
AccessibleElement findShown(qint64 pid, const QString& role, const QString& name)
{
    for (const AccessibleElement& e : elementsOf(pid)) {
        if (roleOf(e) != role || nameOf(e) != name)
            continue;
        const auto states = e.states();
        const auto frame = e.extents();
        if (states.ok() && states.value().has(AccessibleState::showing) && frame.ok() && !frame.value().isEmpty())
            return e;
    }
    return {};
}

// After a timeout the last failed search has left found empty, so the caller tests the returned
// element.
AccessibleElement waitForShown(qint64 pid, const QString& role, const QString& name, std::chrono::milliseconds timeout)
{
    AccessibleElement found;
    testsupport::waitFor(
        [&] {
            found = findShown(pid, role, name);
            return bool(found);
        },
        timeout);
    return found;
}

// The frame is read at the time of the click, so an element that has moved since it was found is
// hit at its new place.
bool click(const AccessibleElement& element)
{
    const auto frame = element.extents();
    if (!frame.ok())
        return false;
    const QPointF at = frame.value().center();
    return QProcess::execute(
               "xdotool",
               {"mousemove", "--sync", QString::number(int(at.x())), QString::number(int(at.y())), "click", "1"})
        == 0;
}

} // namespace e2e
