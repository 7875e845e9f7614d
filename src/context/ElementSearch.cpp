/*
 * Finds windows and elements in an application's live tree by asking it step by step. The two deep
 * searches keep an explicit stack and a set of elements already seen, so a tree that loops back on
 * itself still ends, and a limit bounds the visits. A failed request is treated as a missing
 * answer: that element or branch is passed over and the search goes on.
 */
#include "context/ElementSearch.h"

#include <unordered_set>

namespace elements {

namespace {
bool has(const AccessibleElement& e, AccessibleState state)
{
    const auto states = e.states();
    return states.ok() && states.value().has(state);
}
} // namespace

AccessibleElement activeWindow(const AccessibleElement& application)
{
    const auto windows = application.children();
    if (!windows.ok())
        return {};
    AccessibleElement fallback;
    for (const auto& w : windows.value()) {
        const auto states = w.states();
        if (!states.ok())
            continue;
        if (states.value().has(AccessibleState::active))
            return w;
        // The first showing window is only remembered, because an active one may still follow in
        // the list.
        if (!fallback && states.value().has(AccessibleState::showing))
            fallback = w;
    }
    return fallback;
}

bool showsContent(const AccessibleElement& window)
{
    if (!window)
        return false;
    // One child is enough to answer, so no more are requested.
    if (const auto content = window.children(1); content.ok() && !content.value().empty())
        return true;
    return has(window, AccessibleState::focused);
}

AccessibleElement focusedDescendant(const AccessibleElement& root, int limit, QDeadlineTimer deadline)
{
    // A window that is itself one control (a lone text field) has the focus itself.
    if (const auto states = root.states(); states.ok() && states.value().has(AccessibleState::focused)) {
        const auto role = root.role();
        // A focused window is not returned as the control; the search goes on for the element
        // inside it.
        if (role.ok() && role.value().role != QLatin1String("AXWindow"))
            return root;
    }
    // Where the application searches its own tree, one request finds the focus.
    MatchRule rule;
    rule.focusedOnly = true;
    rule.applicationSearchOnly = true;
    rule.limit = 1;
    // A successful but empty answer is final and gives null. The walk below runs only when the
    // request itself fails.
    if (const auto found = root.matches(rule); found.ok())
        return found.value().empty() ? AccessibleElement() : found.value().front();
    std::vector<AccessibleElement> stack{root};
    std::unordered_set<AccessibleElement, AccessibleElementHash> seen;
    int visited = 0;
    while (!stack.empty() && visited < limit && !deadline.hasExpired()) {
        AccessibleElement e = std::move(stack.back());
        stack.pop_back();
        // Repeats are dropped before they are counted, so they use up none of the limit.
        if (!seen.insert(e).second)
            continue;
        ++visited;
        const auto states = e.states();
        // The root skips these tests: its own focus was handled above, and a root not marked as
        // showing must not end the walk.
        if (e != root) {
            if (!states.ok())
                continue;
            // Tested before showing, so a focused element is returned even when it lacks that
            // state.
            if (states.value().has(AccessibleState::focused))
                return e;
            if (!states.value().has(AccessibleState::showing))
                continue;
        }
        const auto children = e.children();
        if (!children.ok())
            continue;
        // Pushed in reverse so the first child is popped first: A, B, C go in as C, B, A, and
        // everything below A is visited before B.
        for (auto it = children.value().rbegin(); it != children.value().rend(); ++it)
            stack.push_back(*it);
    }
    return {};
}

AccessibleElement find(const AccessibleElement& root,
                       const std::function<bool(const AccessibleElement&, const RoleName&)>& match,
                       const QStringList& doNotEnter, int limit)
{
    std::vector<AccessibleElement> stack{root};
    std::unordered_set<AccessibleElement, AccessibleElementHash> seen;
    int visited = 0;
    while (!stack.empty() && visited < limit) {
        AccessibleElement e = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(e).second)
            continue;
        // Hidden elements count too, and so does the root: a limit of 1 visits the root alone and
        // finds nothing.
        ++visited;
        const auto roleAnswer = e.role();
        // An element whose role cannot be read is still offered to match, with an empty role.
        const RoleName role = roleAnswer.ok() ? roleAnswer.value() : RoleName{};
        if (e != root) {
            if (!has(e, AccessibleState::showing))
                continue;
            // Comes before the doNotEnter test, so an element with such a role can itself be the
            // result; only what lies below it is left out.
            if (match(e, role))
                return e;
            if (doNotEnter.contains(role.role))
                continue;
        }
        const auto children = e.children();
        if (!children.ok())
            continue;
        for (auto it = children.value().rbegin(); it != children.value().rend(); ++it)
            stack.push_back(*it);
    }
    return {};
}

} // namespace elements
