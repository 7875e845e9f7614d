/*
 * Holds elements in one hash by id and their links in two more, child to parent and parent to
 * ordered children. The root goes in at construction and the others through addChildWithParentId,
 * which wants the parent present first. Lookups answer with shared pointers, null for an unknown
 * id.
 */
#pragma once

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

// A tree of shared elements identified by their id; it only grows.
template <typename Element> class Tree {
public:
    using Ptr = std::shared_ptr<Element>;
    using Id = std::remove_cv_t<decltype(Element::id)>;

    // The root must not be null, as its id is read at once.
    explicit Tree(Ptr root)
        : rootId_(root->id)
    {
        elements_.insert(root->id, root);
    }
    virtual ~Tree() = default;

    Ptr root() const { return elements_.value(rootId_); }
    qsizetype count() const { return elements_.size(); }
    // Hash order, so neither depth nor insertion order can be relied on here.
    virtual QList<Ptr> allElements() const { return elements_.values(); }
    Ptr elementWithId(const Id& id) const { return elements_.value(id); }
    bool contains(const Element& e) const { return containsId(e.id); }
    bool containsId(const Id& id) const { return elements_.contains(id); }
    Ptr parentOf(const Element& e) const { return parentOfId(e.id); }
    Ptr parentOfId(const Id& id) const
    {
        // The root has no entry, so it yields null just as an unknown id does.
        const auto it = parentIdById_.constFind(id);
        return it == parentIdById_.cend() ? nullptr : elements_.value(*it);
    }
    // None for an id outside the tree; an empty list for a leaf.
    std::optional<QList<Ptr>> childrenOf(const Element& e) const { return childrenOfId(e.id); }
    std::optional<QList<Ptr>> childrenOfId(const Id& id) const
    {
        if (!elements_.contains(id))
            return std::nullopt;
        QList<Ptr> out;
        for (const auto& childId : childIdsById_.value(id))
            out.append(elements_.value(childId));
        return out;
    }
    bool addChild(const Ptr& element, const Element& parent) { return addChildWithParentId(element, parent.id); }
    virtual bool addChildWithParentId(const Ptr& element, const Id& parentId)
    {
        // Checked before the first insert, so a refusal leaves the three hashes untouched.
        // Refusing a known id also keeps one parent per element.
        if (elements_.contains(element->id) || !elements_.contains(parentId))
            return false;
        elements_.insert(element->id, element);
        parentIdById_.insert(element->id, parentId);
        childIdsById_[parentId].append(element->id);
        return true;
    }

protected:
    Id rootId_;
    QHash<Id, Ptr> elements_;
    QHash<Id, Id> parentIdById_;
    QHash<Id, QList<Id>> childIdsById_;
};
