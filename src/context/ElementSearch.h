#pragma once

#include "platform/accessibility/Accessible.h"

#include <QDeadlineTimer>
#include <functional>

// Questions about an application's live tree, each a bounded walk of typed requests.
namespace elements {

// The application's active window, else its first showing one; null when it has none.
AccessibleElement activeWindow(const AccessibleElement& application);

// Whether a window shows anything on the bus: an element in it, or itself as a single
// focused control. Chromium shows its windows empty until its renderer accessibility is on.
bool showsContent(const AccessibleElement& window);

// The focused element below root (a window, or an application's active window), or
// root itself when it is a single focused control; null when nothing there has the
// focus. One search request where the application offers it, else a walk of showing
// elements only, at most limit, that gives up at the deadline.
AccessibleElement focusedDescendant(const AccessibleElement& root, int limit = 20000,
                                    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

// The first element in pre-order below root (root itself excluded) that matches, never
// entering elements whose role is in doNotEnter; only showing elements are visited.
AccessibleElement find(const AccessibleElement& root,
                       const std::function<bool(const AccessibleElement&, const RoleName&)>& match,
                       const QStringList& doNotEnter, int limit = 4000);

} // namespace elements
