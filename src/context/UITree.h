#pragma once

#include "context/Tree.h"
#include "context/UIElement.h"

#include <QSet>
#include <unordered_set>

// One captured accessibility hierarchy. Refuses an interface element reached a second
// time (accessibility graphs have cycles) and keeps for every element the rectangle to
// which it confines its descendants.
class UITree : public Tree<UIElement>, public std::enable_shared_from_this<UITree> {
public:
    static std::shared_ptr<UITree> create(const UIElementPtr& root);

    QList<UIElementPtr> allElements() const override { return subtreeElements(root()); }
    bool addChildWithParentId(const UIElementPtr& element, const QString& parentId) override;
    using Tree<UIElement>::addChild;
    // Whether an element of the interface is in the tree already.
    bool containsRef(const AccessibleElement& ref) const { return ref && seenRefs_.count(ref) > 0; }

    std::optional<QRectF> clippedFrame(const UIElement& e) const { return clippedFrameOfId(e.id); }
    std::optional<QRectF> clippedFrameOfId(const QString& id) const;
    std::optional<QRectF> cachedBoundOfId(const QString& id) const;
    QRectF computeBound(const QString& id) const;
    bool isVisible(const UIElement& e) const { return isVisibleId(e.id); }
    bool isVisibleId(const QString& id) const;
    bool isEdgeLine(const UIElement& e) const;
    UIElementPtr enclosingWebArea(const UIElement& e) const;
    // x, y with the origin at the bottom left of the first screen.
    UIElementPtr elementAtPoint(double x, double y) const;
    QList<UIElementPtr> subtreeElements(const UIElementPtr& start) const;
    XmlElement xmlDocument() const;

    // Element queries.
    QList<UIElementPtr> candidateElements(bool skipDeduplication) const;
    QList<UIElementPtr> searchElements(const QString& query, bool skipDeduplication) const;
    QList<UIElementPtr> markedDescendants(const UIElement& e, const QSet<QString>& marked) const;
    QList<UIElementPtr> contentRegions() const;

    static QString normalise(const QString& text);

private:
    explicit UITree(const UIElementPtr& root);
    QHash<QString, QRectF> boundCache_;
    std::unordered_set<AccessibleElement, AccessibleElementHash> seenRefs_;
};

// The rectangle in the other vertical orientation of the first screen (its own inverse);
// unchanged when there is no screen.
QRectF flipToScreenCoordinates(const QRectF& rect);
