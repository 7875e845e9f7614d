#pragma once

#include "platform/accessibility/Accessible.h"

#include <QString>
#include <optional>
#include <vector>

// One element of a subtree read over the accessibility bus at once: what the element
// answered, and where it sits (its object path, its place among its parent's children).
struct BulkReadElement {
    AccessibleSnapshot snapshot; // without its handle
    QString path;
    int indexInParent = 0;
};

struct BulkReadResult {
    std::vector<BulkReadElement> elements; // the root first, then in AccessibleSubtree's order
    bool cut = false;
};

// Reads the subtree below the object at path of the application on the bus name busName
// without waiting for each answer before the next question: the questions about all the
// elements of one depth go out together and their answers are collected after. One
// message per question a walk would ask, but the time of one round trip per depth instead
// of one per question. The application's own cache (org.a11y.atspi.Cache.GetItems)
// answers the roles, names, states and children where it holds them. None when the
// application does not answer for the root (then only a walk can read it). No answer is
// waited for longer than requestTimeoutMs, nor past the request's deadline. Any thread;
// it takes no lock of libatspi.
std::optional<BulkReadResult> readSubtreeInBulk(const QString& busName, const QString& path,
                                                const SubtreeRequest& request, int requestTimeoutMs = 1500);
