/*
 * Picks the elements of a captured interface tree that stand for its content and controls, finds
 * them by text, and lists its main regions. candidateElements does the central work: it walks the
 * visible tree, marks ids, lets a chain of rules move or drop marks so that nested elements don't
 * show the same thing twice, and returns what is still marked. searchElements filters that list,
 * comparing texts through normalise, while contentRegions makes a walk of its own. The marks live
 * in a set local to each call, so the tree itself is never changed.
 */
#include "context/UITree.h"

#include "context/Geometry.h"

#include <map>

// Applied to both sides of a comparison, so case, spaces, the plain hyphen and the non-breaking
// one (U+2011) don't count: "E-Mail List" becomes "emaillist". Other dashes and blanks stay.
QString UITree::normalise(const QString& text)
{
    QString s = text.toLower();
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x2011));
    s.remove(QLatin1Char('-'));
    return s;
}

// Returns the topmost marked elements below e, never e itself. The order is last child first, so
// callers may rely on first() only when there is a single result.
QList<UIElementPtr> UITree::markedDescendants(const UIElement& e, const QSet<QString>& marked) const
{
    QList<UIElementPtr> out;
    QList<UIElementPtr> stack = childrenOfId(e.id).value_or(QList<UIElementPtr>{});
    while (!stack.isEmpty()) {
        UIElementPtr x = stack.takeLast();
        if (marked.contains(x->id)) {
            out.append(x);
            // Not descending here keeps marks nested below x out of the result; they are counted
            // when x itself is examined.
            continue;
        }
        stack.append(childrenOfId(x->id).value_or(QList<UIElementPtr>{}));
    }
    return out;
}

namespace {
bool frameContainsCenterOf(const UIElement& outer, const UIElement& inner)
{
    return geometry::containsPoint(outer.frame(), inner.frame().center());
}
} // namespace

QList<UIElementPtr> UITree::candidateElements(bool skipDeduplication) const
{
    // Phase 1: walk visible children, depth first.
    QList<UIElementPtr> candidates;
    QList<UIElementPtr> stack{root()};
    while (!stack.isEmpty()) {
        UIElementPtr e = stack.takeLast();
        // An element without a clipped frame counts as 0 by 0. It is then no candidate, but its
        // children are still walked.
        const QRectF clipped = clippedFrameOfId(e->id).value_or(QRectF());
        if (clipped.width() > 1.0 && clipped.height() > 1.0)
            candidates.append(e);
        const QList<UIElementPtr> children = childrenOfId(e->id).value_or(QList<UIElementPtr>{});
        QList<UIElementPtr> clickable;
        for (const auto& c : children)
            if (c->role == QLatin1String("AXLink") || c->role == QLatin1String("AXPopUpButton")
                || c->role == QLatin1String("AXButton"))
                clickable.append(c);
        QList<UIElementPtr> kept;
        for (qsizetype k = 0; k < children.size(); ++k) {
            const UIElementPtr& q = children[k];
            // Skipping a child drops its whole subtree, since nothing below it reaches the stack.
            if (!isVisibleId(q->id))
                continue;
            if (k > 0) {
                // The neighbour in the full child list, even if it was dropped itself: of three
                // text areas in a row with equal frames only the first is kept.
                const UIElementPtr& previous = children[k - 1];
                if (q->role == QLatin1String("AXTextArea") && previous->role == q->role
                    && geometry::key(previous->frame()) == geometry::key(q->frame()))
                    continue;
                // In a page, an image lying over the centre of a sibling link or button is left
                // out, together with what is below it.
                if (e->role == QLatin1String("AXWebArea") && q->role == QLatin1String("AXImage")) {
                    bool coversClickable = false;
                    for (const auto& c : clickable)
                        coversClickable = coversClickable || frameContainsCenterOf(*q, *c);
                    if (coversClickable)
                        continue;
                }
            }
            kept.append(q);
        }
        // Pushed in reverse so that the first child is taken next. Candidates therefore list each
        // parent before its descendants, which phase 3 depends on.
        for (auto it = kept.crbegin(); it != kept.crend(); ++it)
            stack.append(*it);
    }

    // Phase 2: mark content and controls.
    QSet<QString> marked;
    for (const auto& c : candidates)
        if (c->isContentOrControl())
            marked.insert(c->id);

    QList<UIElementPtr> answer;
    // The raw marks in walk order; static texts lying on top of each other all stay in this case.
    if (skipDeduplication) {
        for (const auto& c : candidates)
            if (marked.contains(c->id))
                answer.append(c);
        return answer;
    }

    // Phase 3: drop nested duplicates, last candidate first.
    static const QSet<QString> buttonLike{"AXButton", "AXPopUpButton", "AXRadioButton", "AXCheckBox", "AXLink"};
    // Backwards means descendants come before their ancestors, so the marks inside an element are
    // settled when its own turn comes. The first rule that ends in continue decides; the order of
    // the rules matters.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const UIElementPtr& e = *it;
        const bool isMarked = marked.contains(e->id);
        const UIElementPtr parent = parentOf(*e);
        const QString& role = e->role;
        // 1. A link as high as its web area.
        if (role == QLatin1String("AXLink") && parent && parent->role == QLatin1String("AXWebArea")) {
            // Heights are compared after clipping. Such a link loses its mark while its content
            // keeps its own, and continue keeps rule 2 from removing the texts in it.
            const auto a = clippedFrameOfId(e->id), b = clippedFrameOfId(parent->id);
            if (a && b && a->height() == b->height()) {
                marked.remove(e->id);
                continue;
            }
        }
        // 2. A button and its label.
        if (buttonLike.contains(role) && isMarked) {
            const auto d = markedDescendants(*e, marked);
            if (d.isEmpty())
                continue;
            // A single descendant that covers the button's centre is taken as its face and
            // dropped, whatever its role.
            if (d.size() == 1 && frameContainsCenterOf(*d.first(), *e)) {
                marked.remove(d.first()->id);
                continue;
            }
            // Otherwise only texts and images give way: a link holding a text, an image and a
            // checkbox leaves the link and the checkbox marked.
            for (const auto& x : d)
                if (x->role == QLatin1String("AXStaticText") || x->role == QLatin1String("AXImage"))
                    marked.remove(x->id);
            continue;
        }
        const auto children = childrenOfId(e->id).value_or(QList<UIElementPtr>{});
        // 3. A row filled by a link.
        if (role == QLatin1String("AXRow") && isMarked && children.size() == 1
            && children.first()->role == QLatin1String("AXLink")
            && geometry::key(children.first()->frame()) == geometry::key(e->frame())
            && marked.contains(children.first()->id)) {
            marked.remove(e->id);
            continue;
        }
        // 4. A row with marked content.
        if (role == QLatin1String("AXRow") && isMarked) {
            const auto d = markedDescendants(*e, marked);
            if (!d.isEmpty()) {
                const UIElementPtr& only = d.first();
                auto holds = [&](const std::optional<QString>& t) {
                    return t && !t->isEmpty() && t->contains(only->value.value_or(QString()));
                };
                // The row stays only if its description or title already says the one text: with
                // "Inbox, 3 unread" and the text "Inbox", the text goes. In other cases the row
                // goes and its content stands. The minimum of two characters matters because an
                // empty value is contained in every string.
                if (d.size() == 1 && only->role == QLatin1String("AXStaticText") && marked.contains(only->id)
                    && only->value && only->value->size() >= 2 && (holds(e->description) || holds(e->title)))
                    marked.remove(only->id);
                else
                    marked.remove(e->id);
                continue;
            }
        }
        // 5, 6. Combo boxes and menu items stand for their content.
        if ((role == QLatin1String("AXComboBox") || role == QLatin1String("AXMenuItem")) && isMarked) {
            for (const auto& x : markedDescendants(*e, marked))
                marked.remove(x->id);
            continue;
        }
        // 7. An empty cell.
        if (role == QLatin1String("AXCell") && !isMarked) {
            // The cell gains a mark here, so a marked row around it, examined later, finds content
            // and gives up its own in rule 4.
            if (markedDescendants(*e, marked).isEmpty()) {
                marked.insert(e->id);
                continue;
            }
        }
        // 8. A described group of texts.
        if (role == QLatin1String("AXGroup") && !isMarked && children.size() >= 2 && e->description) {
            bool allText = true;
            QString joined;
            for (const auto& c : children) {
                allText = allText && c->role == QLatin1String("AXStaticText");
                joined += c->value.value_or(QString());
            }
            if (allText) {
                const QString j = normalise(joined), d = normalise(*e->description);
                // The group replaces its texts when they begin with its description: "Total" and
                // "12 files" join to "total12files", which starts with "total12" from "Total 12".
                // Both must be non-empty, as every string starts with the empty one.
                if (!j.isEmpty() && !d.isEmpty() && j.startsWith(d)) {
                    for (const auto& c : children)
                        marked.remove(c->id);
                    marked.insert(e->id);
                    continue;
                }
            }
        }
        // 9. A text area and its texts.
        if (role == QLatin1String("AXTextArea") && isMarked) {
            for (const auto& x : markedDescendants(*e, marked))
                if (x->role == QLatin1String("AXStaticText"))
                    marked.remove(x->id);
            continue;
        }
        // 10. A texture image.
        if (role == QLatin1String("AXImage") && e->description == QStringLiteral("grain") && parent
            && parent->role == QLatin1String("AXGroup") && parent->subrole == QStringLiteral("AXHostingView")
            && isMarked) {
            marked.remove(e->id);
            continue;
        }
    }

    // Phase 4: the marked candidates; static texts exactly on top of another once.
    std::map<std::tuple<double, double, double, double>, UIElementPtr> staticTexts;
    for (const auto& c : candidates) {
        if (!marked.contains(c->id))
            continue;
        if (c->role == QLatin1String("AXStaticText")) {
            // emplace fails when the frame is already taken, so the first text in walk order is
            // kept.
            if (!staticTexts.emplace(geometry::key(c->frame()), c).second)
                continue;
        }
        answer.append(c);
    }
    return answer;
}

QList<UIElementPtr> UITree::searchElements(const QString& query, bool skipDeduplication) const
{
    const QList<UIElementPtr> candidates = candidateElements(skipDeduplication);
    const QString q = normalise(query);
    // A query of only spaces and hyphens normalises to nothing and so returns every candidate,
    // like "*".
    if (q.isEmpty() || q == QLatin1String("*") || q == QLatin1String(";"))
        return candidates;
    QList<UIElementPtr> out;
    for (const auto& c : candidates) {
        QStringList texts;
        auto add = [&texts](const std::optional<QString>& t) {
            if (t)
                texts << *t;
        };
        add(c->title);
        // Without the prefix, "button" still finds AXButton, but "ax" doesn't match every role.
        texts << (c->role.startsWith(QLatin1String("AX")) ? c->role.mid(2) : c->role);
        add(c->subrole);
        add(c->value);
        add(c->description);
        add(c->help);
        add(c->roleDescription);
        add(c->placeholderValue);
        for (const auto& [name, value] : c->customAttributes)
            texts << value;
        // Each text is tested alone, so a query can't match across two fields; break adds an
        // element once however many texts match.
        for (const auto& t : texts)
            if (normalise(t).contains(q)) {
                out.append(c);
                break;
            }
    }
    return out;
}

QList<UIElementPtr> UITree::contentRegions() const
{
    QList<UIElementPtr> out{root()};
    QList<UIElementPtr> stack{root()};
    while (!stack.isEmpty()) {
        UIElementPtr e = stack.takeLast();
        const QRectF clipped = clippedFrameOfId(e->id).value_or(QRectF());
        const auto children = childrenOfId(e->id).value_or(QList<UIElementPtr>{});
        // The root is in the result already, so it is only descended into. A region clipped to one
        // unit or less is passed through in search of larger ones inside.
        const bool descend = e->id == rootId_ || clipped.width() <= 1.0 || clipped.height() <= 1.0;
        const QString sub = e->subrole.value_or(QString());
        if (!descend
            && (e->role == QLatin1String("AXScrollArea") || sub == QLatin1String("AXLandmarkMain")
                || sub == QLatin1String("AXLandmarkNavigation") || sub == QLatin1String("AXLandmarkComplementary"))) {
            out.append(e);
            // Regions nested in a listed region are not listed.
            continue;
        }
        // Depth-first in child order: the first child is taken next.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append(*it);
    }
    return out;
}
