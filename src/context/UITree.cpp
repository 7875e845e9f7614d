/*
 * Works out which part of each element its ancestors leave showing, and answers questions from
 * that. On adding an element, computeBound derives its confining rectangle from the parent's
 * cached one; clippedFrameOfId later intersects it with the element's own frame. Visibility, hit
 * testing and the clipped frame in the XML rest on this result. Bounds are computed once, so
 * changing a frame afterwards does not update those of the element or its descendants.
 */
#include "context/UITree.h"

#include "context/Geometry.h"
#include "core/Logging.h"

#include <QGuiApplication>
#include <QScreen>

std::optional<QRectF> UIElement::clippedFrame() const
{
    const auto tree = uiTree.lock();
    return tree ? tree->clippedFrameOfId(id) : std::nullopt;
}

bool UIElement::isVisibleInTree() const
{
    const auto tree = uiTree.lock();
    return tree && tree->isVisibleId(id);
}

QRectF flipToScreenCoordinates(const QRectF& rect)
{
    // On a screen 1080 high, a rectangle at y 100 with height 50 moves to 1080 - 100 - 50 = 930,
    // and flipping that gives 100 again.
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return rect;
    const double h = screens.first()->geometry().height();
    return QRectF(rect.x(), h - rect.y() - rect.height(), rect.width(), rect.height());
}

namespace {
bool clips(const UIElement& e)
{
    static const QSet<QString> roles{"AXWindow", "AXScrollArea", "AXTabGroup", "AXWebArea", "AXHeading", "AXTextArea"};
    static const QSet<QString> subroles{"AXDocumentArticle", "AXLandmarkMain"};
    return roles.contains(e.role) || subroles.contains(e.subrole.value_or(QString()));
}
} // namespace

UITree::UITree(const UIElementPtr& root)
    : Tree<UIElement>(root)
{
    // Empty references are not recorded, or two elements without one would pass for the same
    // object.
    if (root->ref)
        seenRefs_.insert(root->ref);
}

std::shared_ptr<UITree> UITree::create(const UIElementPtr& root)
{
    // The constructor is private, which rules out make_shared. The tree must be owned by a
    // shared_ptr before children are added, because adding calls shared_from_this.
    std::shared_ptr<UITree> tree(new UITree(root));
    tree->boundCache_.insert(root->id, tree->computeBound(root->id));
    root->uiTree = tree;
    return tree;
}

bool UITree::addChildWithParentId(const UIElementPtr& element, const QString& parentId)
{
    // Ids are new for each read, so the id check of the base class cannot notice an object met
    // again; its reference can.
    if (element->ref && seenRefs_.count(element->ref)) {
        qCDebug(lcContext).noquote() << "UITree#add: cycle detected";
        return false;
    }
    if (!Tree<UIElement>::addChildWithParentId(element, parentId))
        return false;
    if (element->ref)
        seenRefs_.insert(element->ref);
    // Must follow the insertion by the base class, as computeBound looks up the element and its
    // parent link.
    boundCache_.insert(element->id, computeBound(element->id));
    element->uiTree = shared_from_this();
    return true;
}

QRectF UITree::computeBound(const QString& id) const
{
    const UIElementPtr e = elementWithId(id);
    Q_ASSERT_X(e, "UITree::computeBound", "element does not exist");
    if (!e)
        return {};
    const auto parentId = parentIdById_.constFind(id);
    if (parentId == parentIdById_.cend())
        return e->frame();
    const QRectF parentBound = boundCache_.value(*parentId);
    if (clips(*e))
        return geometry::intersection(e->frame(), parentBound);
    // A popover starts afresh from its own frame, so it and its content may reach beyond the
    // window.
    if (e->role == QLatin1String("AXPopover"))
        return e->frame();
    // An element that does not clip passes its parent's bound on: in a window 800 wide, a group
    // 100 wide does not confine its children to 100.
    return parentBound;
}

std::optional<QRectF> UITree::cachedBoundOfId(const QString& id) const
{
    const auto it = boundCache_.constFind(id);
    return it == boundCache_.cend() ? std::nullopt : std::optional<QRectF>(*it);
}

std::optional<QRectF> UITree::clippedFrameOfId(const QString& id) const
{
    const UIElementPtr e = elementWithId(id);
    const auto bound = cachedBoundOfId(id);
    if (!e || !bound)
        return std::nullopt;
    return geometry::intersection(e->frame(), *bound);
}

bool UITree::isVisibleId(const QString& id) const
{
    const UIElementPtr e = elementWithId(id);
    const auto visible = clippedFrameOfId(id);
    if (!e || !visible)
        return false;
    // Comes before the test for empty size, which would otherwise hide a group that has no size of
    // its own.
    if (e->role == QLatin1String("AXGroup") && e->size.width() == 0 && e->size.height() == 0)
        return true;
    if (visible->width() == 0 || visible->height() == 0)
        return false;
    // Outside a web page a non-empty clipped frame is enough; the tests for thin lines below apply
    // only inside one.
    if (!enclosingWebArea(*e))
        return true;
    const UIElementPtr parent = parentOf(*e);
    if (parent) {
        if (const auto p = clippedFrameOfId(parent->id)) {
            // A line one unit high across the parent's full width, at its top or bottom, counts as
            // visible. This has to come first, since isEdgeLine would reject it.
            if (visible->height() == 1.0 && visible->width() == p->width()
                && (visible->y() == p->y() || visible->y() == p->bottom() - visible->height()))
                return true;
        }
    }
    return !isEdgeLine(*e);
}

bool UITree::isEdgeLine(const UIElement& e) const
{
    const UIElementPtr parent = parentOf(e);
    if (!parent)
        return false;
    const auto b = clippedFrameOfId(parent->id);
    const auto a = clippedFrameOfId(e.id);
    if (!b || !a)
        return false;
    // With a parent from y 0 to 100, a strip at y 98 of height 2 ends at 100 and is an edge line;
    // at y 50 it is not.
    if (a->height() <= 2.0 && (a->y() == b->y() || a->y() + a->height() == b->y() + b->height()))
        return true;
    if (a->width() == 1.0 && (a->x() == b->x() || a->x() + a->width() == b->x() + b->width()))
        return true;
    return false;
}

UIElementPtr UITree::enclosingWebArea(const UIElement& e) const
{
    // Bounded: a tree has no cycles, but the climb never takes more steps than elements.
    UIElementPtr current = parentOf(e);
    for (qsizetype steps = 0; current && steps <= count(); ++steps) {
        if (current->role == QLatin1String("AXWebArea"))
            return current;
        current = parentOf(*current);
    }
    return nullptr;
}

QList<UIElementPtr> UITree::subtreeElements(const UIElementPtr& start) const
{
    QList<UIElementPtr> out;
    if (!start || !containsId(start->id))
        return out;
    QList<UIElementPtr> stack{start};
    // The last child is taken first: a root with children A and B gives root, B, A. A parent still
    // comes before its descendants, which xmlDocument relies on.
    while (!stack.isEmpty()) {
        UIElementPtr e = stack.takeLast();
        out.append(e);
        for (const auto& childId : childIdsById_.value(e->id))
            stack.append(elements_.value(childId));
    }
    return out;
}

UIElementPtr UITree::elementAtPoint(double x, double y) const
{
    UIElementPtr best;
    double bestArea = 0;
    for (const auto& e : searchElements(QStringLiteral("*"), false)) {
        const auto visible = clippedFrameOfId(e->id);
        if (!visible)
            continue;
        // The point counts from the bottom of the screen, so the clipped frame is flipped before
        // the test.
        const QRectF screen = flipToScreenCoordinates(*visible);
        if (!geometry::containsPoint(screen, {x, y}))
            continue;
        const double area = visible->width() * visible->height();
        // The smallest visible area wins, which favours a button over the window around it; on a
        // tie the earlier one stays.
        if (!best || area < bestArea) {
            best = e;
            bestArea = area;
        }
    }
    return best;
}

XmlElement UITree::xmlDocument() const
{
    // Children are appended in the order the stack visits them (the last child first).
    const QList<UIElementPtr> order = allElements();
    QHash<QString, XmlElement> xml;
    for (const auto& e : order)
        xml.insert(e->id, e->xmlElement());
    // Build bottom-up: each element's XML children are complete before it is copied.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const UIElementPtr& e = *it;
        const UIElementPtr parent = parentOf(*e);
        // For the order root, B, A the reverse walk puts in A, then B before it, so the XML keeps
        // the visiting order B, A.
        if (parent)
            xml[parent->id].children.prepend(xml.value(e->id));
    }
    return xml.value(rootId_);
}
