#pragma once
// The whole of a captured tree as text, one line per element with its parent's role: two
// reads of one window compare equal exactly when they built the same tree.
#include "context/UITree.h"

#include <QStringList>

namespace {
// Everything of an element the tree keeps, in one line.
QString describe(const UIElement& e)
{
    const auto text = [](const std::optional<QString>& v) { return v ? "\"" + *v + "\"" : QStringLiteral("-"); };
    return QStringLiteral("%1/%2 title=%3 value=%4 description=%5 placeholder=%6 id=%7 frame=%8,%9 %10x%11 "
                          "enabled=%12 focused=%13 actions=%14")
        .arg(e.role, e.subrole.value_or("-"), text(e.title), text(e.value), text(e.description),
             text(e.placeholderValue), text(e.identifier))
        .arg(e.position.x())
        .arg(e.position.y())
        .arg(e.size.width())
        .arg(e.size.height())
        .arg(e.enabled.value_or(false))
        .arg(e.focused)
        .arg(e.actions ? e.actions->join(',') : QStringLiteral("-"));
}

QStringList describeTree(const UITree& tree)
{
    QStringList out;
    for (const auto& e : tree.allElements()) {
        const auto parent = tree.parentOf(*e);
        out << (parent ? parent->role + " > " : QString()) + describe(*e);
    }
    return out;
}

} // namespace
