#pragma once

// What the running program shows, read as a screen reader reads it (AT-SPI), and the
// mouse of a user on it (XTest through xdotool).

#include "platform/accessibility/Accessible.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

namespace e2e {

// The program's elements below its application, depth first.
std::vector<AccessibleElement> elementsOf(qint64 pid);
QString nameOf(const AccessibleElement& element);
QString roleOf(const AccessibleElement& element);
// "role name" of every named element, for failure messages.
QStringList describe(qint64 pid);
// The first shown element of the program with that role ("AXButton") and name.
AccessibleElement findShown(qint64 pid, const QString& role, const QString& name);
// Waits until findShown finds it.
AccessibleElement waitForShown(qint64 pid, const QString& role, const QString& name,
                               std::chrono::milliseconds timeout = std::chrono::seconds(15));
// A left click in the middle of the element.
bool click(const AccessibleElement& element);

} // namespace e2e
