#include "context/BuildUITree.h"

#include "context/AxManager.h"

#include <unordered_set>

BuildUITree::BuildUITree(bool fetchSearchAttributes, bool useSearchPredicate)
    : fetchSearchAttributes_(fetchSearchAttributes), useSearchPredicate_(useSearchPredicate)
{
}

MatchRule BuildUITree::searchRule()
{
    MatchRule rule;
    rule.kinds = {ControlKind::button, ControlKind::checkBox,   ControlKind::radioButton,
                  ControlKind::comboBox, ControlKind::slider,   ControlKind::spinButton,
                  ControlKind::image,   ControlKind::link,      ControlKind::textField};
    rule.orFocusable = true;
    rule.showingOnly = true;
    return rule;
}

QList<UIElementPtr> BuildUITree::createAll(const AccessibleList& refs)
{
    QList<UIElementPtr> out;
    for (const auto& ref : refs) {
        if (deadline_.hasExpired()) {
            cut_ = true;
            break;
        }
        if (auto e = UIElement::create(ref, fetchSearchAttributes_))
            out.append(e);
    }
    return out;
}

QList<UIElementPtr> BuildUITree::fetchChildren(const UIElement& element)
{
    const auto children = element.ref.children(maxChildren);
    if (!children.ok())
        return {};
    QList<UIElementPtr> out;
    for (const auto& child : children.value()) {
        if (deadline_.hasExpired()) {
            cut_ = true;
            break;
        }
        if (auto e = UIElement::createBasic(child))
            out.append(e);
    }
    return out;
}

QList<UIElementPtr> BuildUITree::searchChildren(const UIElement& element)
{
    const auto found = element.ref.matches(searchRule());
    if (!found.ok())
        return {};
    return createAll(found.value());
}

std::shared_ptr<UITree> BuildUITree::fetchWindowUiTreeForRef(const AccessibleElement& window, const FrontApplication& app)
{
    auto element = UIElement::createFull(window);
    return element ? fetchWindowUiTree(element, app) : nullptr;
}

std::shared_ptr<UITree> BuildUITree::fetchWindowUiTree(const UIElementPtr& window, const FrontApplication& app)
{
    if (isNotion(app))
        return fetchNotionWindowUiTree(window, app);
    auto tree = UITree::create(window);
    struct Pending {
        UIElementPtr element;
        UIElementPtr parent;
    };
    QList<Pending> stack;
    const auto pushChildren = [&](const UIElementPtr& parent) {
        const auto children = fetchChildren(*parent);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append({*it, parent});
    };
    cut_ = false;
    pushChildren(window);
    int read = 0;
    while (!stack.isEmpty()) {
        if (read++ >= maxElements || deadline_.hasExpired()) {
            cut_ = true;
            // Elements already read still join the tree, with what was read of them.
            while (read++ < maxElements && !stack.isEmpty()) {
                const Pending p = stack.takeLast();
                tree->addChild(p.element, *p.parent);
            }
            break;
        }
        const Pending p = stack.takeLast();
        if (!tree->addChild(p.element, *p.parent))
            continue; // a repeat: dropped with everything below it
        if (!tree->isVisible(*p.element))
            continue; // stays in the tree, but its subtree is not walked
        if (fetchSearchAttributes_)
            p.element->loadTextAttributes();
        if (p.element->role == QLatin1String("AXImage"))
            continue;
        if (useSearchPredicate_ && p.element->role == QLatin1String("AXWebArea")) {
            for (const auto& found : searchChildren(*p.element))
                tree->addChild(found, *p.element);
        } else {
            pushChildren(p.element);
        }
    }
    return tree;
}

std::shared_ptr<UITree> BuildUITree::fetchNotionWindowUiTree(const UIElementPtr& window, const FrontApplication& app)
{
    auto tree = UITree::create(window);
    const AccessibleElement appElement = AccessibilityService::shared().applicationElement(app.pid);
    const auto hit = appElement.elementAt(window->frame().center());
    if (!hit.ok())
        return tree;
    UIElementPtr webArea = UIElement::createFull(hit.value());
    // Climb to the web area; bounded and never through an element twice.
    std::unordered_set<AccessibleElement, AccessibleElementHash> seen;
    for (int steps = 0; webArea && webArea->role != QLatin1String("AXWebArea"); ++steps) {
        if (steps > 256 || !seen.insert(webArea->ref).second)
            return tree;
        const auto parent = webArea->ref.parent();
        if (!parent.ok())
            return tree;
        webArea = UIElement::createBasic(parent.value());
    }
    if (!webArea || !tree->addChild(webArea, *window))
        return tree;
    for (const auto& found : searchChildren(*webArea))
        tree->addChild(found, *webArea);
    return tree;
}
