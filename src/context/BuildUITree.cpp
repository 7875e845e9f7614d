#include "context/BuildUITree.h"

#include "context/AxManager.h"

#include <thread>
#include <unordered_map>
#include <unordered_set>

BuildUITree::BuildUITree(bool fetchSearchAttributes, bool useSearchPredicate)
    : fetchSearchAttributes_(fetchSearchAttributes)
    , useSearchPredicate_(useSearchPredicate)
{
}

MatchRule BuildUITree::searchRule()
{
    MatchRule rule;
    rule.kinds = {ControlKind::button,   ControlKind::checkBox, ControlKind::radioButton,
                  ControlKind::comboBox, ControlKind::slider,   ControlKind::spinButton,
                  ControlKind::image,    ControlKind::link,     ControlKind::textField};
    rule.orFocusable = true;
    rule.showingOnly = true;
    return rule;
}

MatchRule BuildUITree::documentTextRule()
{
    MatchRule rule;
    rule.kinds = {ControlKind::documentText};
    rule.showingOnly = true;
    rule.limit = maxDocumentTexts;
    return rule;
}

QList<UIElementPtr> BuildUITree::searchDocumentText(const AccessibleElement& document)
{
    const auto found = document.matches(documentTextRule());
    if (!found.ok())
        return {};
    QList<UIElementPtr> out;
    for (const auto& ref : found.value()) {
        if (deadline_.hasExpired()) {
            cut_ = true;
            break;
        }
        auto e = UIElement::createBasic(ref);
        if (!e)
            continue;
        // A heading or paragraph holds its words in its text; a label may only name them.
        if (const auto text = ref.text(); text.ok() && !text.value().trimmed().isEmpty())
            e->value = text.value();
        else if (const auto name = ref.name(); name.ok())
            e->title = name.value();
        out.append(e);
    }
    return out;
}

AccessibleList BuildUITree::shownPages(const AccessibleElement& window)
{
    MatchRule documents;
    documents.kinds = {ControlKind::document};
    documents.applicationSearchOnly = true;
    documents.limit = 16;
    auto found = window.matches(documents);
    return found.ok() ? std::move(found.value()) : AccessibleList{};
}

QList<UIElementPtr> BuildUITree::readDocumentText(const AccessibleElement& document)
{
    QList<UIElementPtr> texts = searchDocumentText(document);
    qsizetype previous = -1;
    for (int reads = 1; reads < maxDocumentReads && (texts.isEmpty() || texts.size() != previous); ++reads) {
        // A pause, then the search again, only where the deadline leaves time for both.
        if (!deadline_.isForever() && deadline_.remainingTime() < 3 * documentRereadMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(documentRereadMs));
        previous = texts.size();
        QList<UIElementPtr> again = searchDocumentText(document);
        if (again.size() >= texts.size())
            texts = std::move(again);
    }
    return texts;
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

AccessibleList BuildUITree::fetchChildren(const UIElement& element)
{
    auto children = element.ref.children(maxChildren);
    return children.ok() ? std::move(children.value()) : AccessibleList{};
}

QList<UIElementPtr> BuildUITree::searchChildren(const UIElement& element)
{
    const auto found = element.ref.matches(searchRule());
    if (!found.ok())
        return {};
    return createAll(found.value());
}

std::shared_ptr<UITree> BuildUITree::fetchWindowUiTreeForRef(const AccessibleElement& window,
                                                             const FrontApplication& app)
{
    auto element = UIElement::createFull(window);
    return element ? fetchWindowUiTree(element, app) : nullptr;
}

void BuildUITree::addSearchedChildren(UITree& tree, const UIElementPtr& webArea, const QList<UIElementPtr>* texts)
{
    for (const auto& found : searchChildren(*webArea))
        tree.addChild(found, *webArea);
    // The page's own words, for the names of the people it mentions.
    if (!fetchSearchAttributes_)
        return;
    const QList<UIElementPtr> read = texts ? *texts : readDocumentText(webArea->ref);
    missedPageText_ = missedPageText_ || read.isEmpty();
    readPageText_ = readPageText_ || !read.isEmpty();
    for (const auto& found : read)
        tree.addChild(found, *webArea);
}

std::shared_ptr<UITree> BuildUITree::fetchWindowUiTreeInBulk(const UIElementPtr& window)
{
    SubtreeRequest request;
    request.leafRoles = {QStringLiteral("AXImage")};
    // The read goes breadth first, the walk depth first: a window larger than the walk's
    // cap is read beyond it, so that the cap below keeps the elements the walk would.
    request.maxCount = 3 * maxElements;
    request.maxChildren = maxChildren;
    request.deadline = deadline_;
    const auto read = window->ref.subtree(request);
    if (!read.ok() || read.value().elements.empty())
        return nullptr;
    const auto& items = read.value().elements;
    std::vector<std::vector<int>> children(items.size());
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].parent >= 0 && size_t(items[i].parent) < i)
            children[size_t(items[i].parent)].push_back(int(i));
    // The walk's order and rules over what was read.
    auto tree = UITree::create(window);
    cut_ = read.value().cut;
    QList<std::pair<int, UIElementPtr>> stack;
    const auto pushChildren = [&](int index, const UIElementPtr& parent) {
        for (auto it = children[size_t(index)].crbegin(); it != children[size_t(index)].crend(); ++it)
            stack.append({*it, parent});
    };
    pushChildren(0, window);
    int count = 0;
    while (!stack.isEmpty()) {
        if (count++ >= maxElements) {
            cut_ = true;
            break;
        }
        const auto [index, parent] = stack.takeLast();
        const AccessibleSnapshot& snapshot = items[size_t(index)];
        if (tree->containsRef(snapshot.element))
            continue;
        const UIElementPtr element = UIElement::createBasic(snapshot);
        if (!element || !tree->addChild(element, *parent) || !tree->isVisible(*element))
            continue;
        if (fetchSearchAttributes_)
            element->setTextAttributes(snapshot);
        if (element->role == QLatin1String("AXImage"))
            continue;
        pushChildren(index, element);
    }
    return tree;
}

std::shared_ptr<UITree> BuildUITree::fetchWindowUiTree(const UIElementPtr& window, const FrontApplication& app)
{
    if (isNotion(app))
        return fetchNotionWindowUiTree(window, app);
    if (readInBulk_ && !useSearchPredicate_)
        if (auto tree = fetchWindowUiTreeInBulk(window))
            return tree;
    auto tree = UITree::create(window);
    cut_ = false;
    missedPageText_ = false;
    readPageText_ = false;
    // A browser's shown pages first: their texts give the names of the people they
    // mention, and a walk that runs out of time among the browser's own controls must not
    // go without them.
    std::unordered_map<AccessibleElement, QList<UIElementPtr>, AccessibleElementHash> pageTexts;
    std::vector<AccessibleElement> pages;
    if (useSearchPredicate_ && fetchSearchAttributes_)
        for (const AccessibleElement& page : shownPages(window->ref)) {
            if (deadline_.hasExpired())
                break;
            pages.push_back(page);
            pageTexts[page] = readDocumentText(page);
        }
    // Elements are read as they are taken from the stack, so that a walk that runs out
    // of time has read the texts of what it holds.
    struct Pending {
        AccessibleElement ref;
        UIElementPtr parent;
    };
    QList<Pending> stack;
    const auto pushChildren = [&](const UIElementPtr& parent) {
        const auto children = fetchChildren(*parent);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append({*it, parent});
    };
    pushChildren(window);
    int read = 0;
    while (!stack.isEmpty()) {
        if (read++ >= maxElements || deadline_.hasExpired()) {
            cut_ = true;
            break;
        }
        const Pending pending = stack.takeLast();
        if (tree->containsRef(pending.ref))
            continue; // a repeat: dropped with everything below it
        const UIElementPtr element = UIElement::createBasic(pending.ref);
        if (!element)
            continue;
        if (!tree->addChild(element, *pending.parent))
            continue;
        if (!tree->isVisible(*element))
            continue; // stays in the tree, but its subtree is not walked
        if (fetchSearchAttributes_)
            element->loadTextAttributes();
        if (element->role == QLatin1String("AXImage"))
            continue;
        if (useSearchPredicate_ && element->role == QLatin1String("AXWebArea")) {
            const auto page = pageTexts.find(element->ref);
            addSearchedChildren(*tree, element, page != pageTexts.end() ? &page->second : nullptr);
        } else {
            pushChildren(element);
        }
    }
    // The pages the walk did not reach, with their texts, below the window.
    for (const AccessibleElement& page : pages) {
        if (tree->containsRef(page))
            continue;
        if (pageTexts[page].isEmpty()) {
            missedPageText_ = true;
            continue;
        }
        UIElementPtr parent = UIElement::createBasic(page);
        if (!parent || !tree->addChild(parent, *window))
            parent = window;
        for (const auto& text : pageTexts[page])
            tree->addChild(text, *parent);
    }
    // A browser always shows a page: one that neither the search nor the walk found is
    // still being built.
    if (useSearchPredicate_ && fetchSearchAttributes_ && pages.empty() && !readPageText_)
        missedPageText_ = true;
    return tree;
}

std::shared_ptr<UITree> BuildUITree::fetchNotionWindowUiTree(const UIElementPtr& window, const FrontApplication& app)
{
    auto tree = UITree::create(window);
    const AccessibleElement appElement = AccessibilityService::current().applicationElement(app.pid);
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
