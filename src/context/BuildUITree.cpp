#include "context/BuildUITree.h"

#include "context/AxManager.h"

#include <QRegularExpression>
#include <QStringList>
#include <unordered_set>

BuildUITree::BuildUITree(bool fetchSearchAttributes, bool useSearchPredicate, std::optional<QUrl> url)
    : fetchSearchAttributes_(fetchSearchAttributes), useSearchPredicate_(useSearchPredicate), url_(std::move(url))
{
}

QVariantMap BuildUITree::searchPredicate()
{
    return {{"AXDirection", "AXDirectionNext"},
            {"AXImmediateDescendantsOnly", false},
            {"AXResultsLimit", -1},
            {"AXVisibleOnly", true},
            {"AXSearchKey", QStringList{"AXButtonSearchKey", "AXCheckBoxSearchKey", "AXControlSearchKey",
                                        "AXGraphicSearchKey", "AXLinkSearchKey", "AXRadioGroupSearchKey",
                                        "AXTextFieldSearchKey", "AXKeyboardFocusableSearchKey"}}};
}

QList<UIElementPtr> BuildUITree::createAll(const std::vector<AXUIElement>& refs) const
{
    QList<UIElementPtr> out;
    for (const auto& ref : refs)
        if (auto e = UIElement::create(ref, fetchSearchAttributes_))
            out.append(e);
    return out;
}

QList<UIElementPtr> BuildUITree::fetchChildren(const UIElement& element, const FrontApplication& app)
{
    QStringList attributes;
    if (element.role == QLatin1String("AXTable") || element.role == QLatin1String("AXOutline"))
        attributes << (isIntelliJ(app) ? AXName::children : AXName::visibleRows);
    else if (element.role == QLatin1String("AXTabGroup") && isIntelliJ(app))
        attributes << AXName::visibleChildren;
    attributes << AXName::childrenInNavigationOrder << AXName::children;
    for (const auto& attribute : attributes) {
        const auto result = ax::attributeValuesResult(element.ref, attribute, 1000);
        if (result.failed()) {
            const int code = result.error().rawValue();
            if (code == AXError::notImplemented || code == AXError::attributeUnsupported || code == AXError::illegalArgument)
                continue;
            return {};
        }
        const AXValueList values = *result.value();
        QList<UIElementPtr> out;
        for (const auto& value : values)
            if (!value.get<AXUIElement>())
                return {}; // one entry is no element: no children at all
        for (const auto& value : values)
            if (auto e = UIElement::createBasic(*value.get<AXUIElement>()))
                out.append(e);
        return out; // an empty list ends the search too
    }
    return {};
}

QList<UIElementPtr> BuildUITree::searchChildren(const UIElement& element)
{
    const auto refs = ax::parameterizedAttribute<std::vector<AXUIElement>>(element.ref, AXName::elementsForSearchPredicate,
                                                                         AXValue(searchPredicate()));
    if (!refs)
        return {};
    return createAll(*refs);
}

std::shared_ptr<UITree> BuildUITree::fetchWindowUiTreeForRef(const AXUIElement& window, const FrontApplication& app)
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
        const auto children = fetchChildren(*parent, app);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append({*it, parent});
    };
    pushChildren(window);
    int read = 0;
    while (!stack.isEmpty() && read++ < maxElements) {
        const Pending p = stack.takeLast();
        if (!tree->addChild(p.element, *p.parent))
            continue; // a repeat: dropped with everything below it
        if (!tree->isVisible(*p.element))
            continue; // stays in the tree, but its subtree is not walked
        if (fetchSearchAttributes_)
            p.element->loadTextAttributes();
        if (p.element->role == QLatin1String("AXImage"))
            continue;
        const bool onEditorHost = isSafari(app) && url_ && url_->host().remove(QRegularExpression("^www\\.")) == editorHost;
        if (useSearchPredicate_ && p.element->role == QLatin1String("AXWebArea") && !onEditorHost) {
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
    if (const auto buttons = ax::multipleAttributes(window->ref, {AXName::closeButton, AXName::minimizeButton, AXName::fullScreenButton})) {
        for (const auto& value : *buttons)
            if (const auto* ref = value.get<AXUIElement>())
                if (auto e = UIElement::createFull(*ref))
                    tree->addChild(e, *window);
    }
    const AXUIElement appElement = AccessibilityService::shared().applicationElement(app.pid);
    const CGPoint center = window->frame().center();
    const auto hit = ax::elementAtPosition(appElement, center.x, center.y);
    if (!hit)
        return tree;
    UIElementPtr webArea = UIElement::createFull(*hit);
    // Climb to the web area; bounded and never through an element twice.
    std::unordered_set<AXUIElement, AXUIElementHash> seen;
    for (int steps = 0; webArea && webArea->role != QLatin1String("AXWebArea"); ++steps) {
        if (steps > 256 || !seen.insert(webArea->ref).second)
            return tree;
        const auto parent = ax::attribute<AXUIElement>(webArea->ref, AXName::parent);
        if (!parent)
            return tree;
        webArea = UIElement::createBasic(*parent);
    }
    if (!webArea || !tree->addChild(webArea, *window))
        return tree;
    for (const auto& found : searchChildren(*webArea))
        tree->addChild(found, *webArea);
    return tree;
}

std::shared_ptr<UITree> BuildUITree::fetchMenubarUiTree(const AXUIElement& application)
{
    const auto menubar = ax::attribute<AXUIElement>(application, AXName::menuBar);
    if (!menubar)
        return nullptr;
    auto root = UIElement::create(*menubar, fetchSearchAttributes_);
    if (!root)
        return nullptr;
    const auto items = ax::attribute<std::vector<AXUIElement>>(*menubar, AXName::visibleChildren);
    if (!items)
        return nullptr;
    auto tree = UITree::create(root);
    for (const auto& item : createAll(*items))
        tree->addChild(item, *root);
    return tree;
}

QList<std::shared_ptr<UITree>> BuildUITree::fetchMenubarExtraUiTrees(const UIElementPtr&) { return {}; }

std::shared_ptr<UITree> BuildUITree::fetchDockUiTree() { return nullptr; }
