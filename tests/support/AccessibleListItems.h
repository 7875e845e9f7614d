#pragma once

// What a screen reader finds in a window's accessibility tree.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>

namespace testsupport {

// The names of the visible list items below node, in tree order, appended to names.
inline void listItemNames(QAccessibleInterface* node, QStringList& names, int depth = 0)
{
    if (!node || depth > 60)
        return;
    if (node->role() == QAccessible::ListItem && !node->state().invisible)
        names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        listItemNames(node->child(i), names, depth + 1);
}

} // namespace testsupport
