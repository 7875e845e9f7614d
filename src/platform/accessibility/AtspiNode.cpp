/*
 * Answers questions about one accessible element through libatspi, one request per question. A
 * question goes through ask, which takes the request lock, checks the thread's deadline, finds the
 * libatspi object and then runs the question's own body; before a further call a body uses
 * inTime() to cut the time-out again. An element either holds its libatspi reference from the
 * start or knows only its place under a parent, and a() turns the second form into the first when
 * needed. The role is kept once it has been read, while the other properties are read anew.
 * Elements handed out by a question take over this element's time-out. A subtree is the exception
 * to the locking: only the names of its root are read under the lock, and the bulk read follows
 * without it.
 */
#include "platform/accessibility/AtspiNode.h"

#include "platform/accessibility/AtspiBulkRead.h"
#include "platform/accessibility/AtspiFocusEvents.h"
#include "platform/accessibility/AtspiRequest.h"
#include "platform/accessibility/AtspiRoles.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QThread>
#include <algorithm>
#include <optional>
#include <unordered_set>

// The element questions of the AT-SPI backend: one AtspiNode per element.

namespace atspi_backend {

namespace {

// Has to be owned by a shared_ptr, because subtree() gives out this very node as the root of its
// answer through shared_from_this. The mutable fields are filled in by a() within a request.
class AtspiNode final : public AccessibleNode, public std::enable_shared_from_this<AtspiNode> {
public:
    AtspiNode(AccessibleRef a, int timeoutMs)
        : a_(std::move(a))
        , timeoutMs_(timeoutMs)
    {
    }
    // An element known by its place (a subtree read at once names its elements by their
    // object paths): the libatspi object is looked up at its first question.
    AtspiNode(AccessibleElement parent, int indexInParent, QString busName, QString path, int timeoutMs)
        : timeoutMs_(timeoutMs)
        , place_(Place{std::move(parent), indexInParent, std::move(busName), std::move(path)})
    {
    }
    ~AtspiNode() override
    {
        // Handles that reach the main thread are let go without waiting there.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            // Taking the lock here could make the main thread wait for a request that another
            // thread is still making, so the reference is handed over instead.
            releaseOnAccessibilityThread(std::move(a_));
            return;
        }
        // lockOnly takes the lock even when this thread's deadline has passed, whereas a request
        // with a time-out would then not hold it and the reference would be dropped unprotected.
        const auto lock = AtspiRequest::lockOnly();
        a_.reset();
    }

    AtspiResult<RoleName> role() override
    {
        // roleFacts gives back an error or nothing. Nothing means that roleName_ is filled, by
        // this request or by an earlier one.
        return ask<RoleName>([&](const AtspiRequest& request) -> AtspiResult<RoleName> {
            if (const auto e = roleFacts(request))
                return *e;
            return roleName_;
        });
    }

    AtspiResult<QString> name() override { return askString(atspi_accessible_get_name); }

    AtspiResult<QString> description() override { return askString(atspi_accessible_get_description); }

    AtspiResult<QString> localizedRoleName() override { return askString(atspi_accessible_get_localized_role_name); }

    // An empty id counts as noValue, while an empty name or description is a successful answer.
    AtspiResult<QString> accessibleId() override { return askString(atspi_accessible_get_accessible_id, true); }

    AtspiResult<QString> objectAttribute(const QString& key) override
    {
        // A missing key and a failed read of the attributes both end as noValue; a key that is
        // present with an empty text is a value.
        return ask<QString>([&](const AtspiRequest&) -> AtspiResult<QString> {
            // The temporary from toUtf8() lives until the end of this statement, so the pointer
            // stays valid for the whole lookup.
            const auto value = attribute(key.toUtf8().constData());
            if (!value)
                return AtspiError::noValue;
            return *value;
        });
    }

    AtspiResult<StateSet> states() override
    {
        return ask<StateSet>([&](const AtspiRequest&) -> AtspiResult<StateSet> { return statesOf(a()); });
    }

    AtspiResult<QRectF> extents() override
    {
        return ask<QRectF>([&](const AtspiRequest& request) -> AtspiResult<QRectF> {
            if (!hasInterface(a(), "Component"))
                return AtspiError::unsupported;
            const auto c = GObjectRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(a()));
            if (!request.inTime())
                return AtspiError::timedOut;
            return answerOf<QRectF>([&](GError** error) -> AtspiResult<QRectF> {
                const GMemory<AtspiRect> rect(atspi_component_get_extents(c.get(), ATSPI_COORD_TYPE_SCREEN, error));
                // This is reached with a set error too, but answerOf then puts that error in place
                // of noValue.
                if (!rect)
                    return AtspiError::noValue;
                return QRectF(rect->x, rect->y, rect->width, rect->height);
            });
        });
    }

    AtspiResult<AccessibleList> children(int maxCount) override
    {
        return ask<AccessibleList>([&](const AtspiRequest& request) -> AtspiResult<AccessibleList> {
            // A failed count fails the whole question, unlike a failed child further down.
            const auto n = answerOf<int>([&](GError** error) { return atspi_accessible_get_child_count(a(), error); });
            if (!n.ok())
                return n.error();
            AccessibleList out;
            for (int i = 0; i < std::min(n.value(), maxCount); ++i) {
                // Once the deadline passes, the children gathered so far are dropped and the
                // answer is timedOut, so a list that comes back was not cut short by time.
                if (!request.inTime())
                    return AtspiError::timedOut;
                // A child that cannot be read is left out, so a position in the list need not be
                // the child's index: with children 0, 1 and 2 where 1 fails, the list holds 0 and
                // 2.
                Error childErr;
                AccessibleRef c = childAt(a(), i, childErr.out());
                if (c && !childErr.isSet())
                    out.push_back(wrap(std::move(c)));
            }
            return out;
        });
    }

    AtspiResult<AccessibleElement> parent() override
    {
        return ask<AccessibleElement>([&](const AtspiRequest& request) -> AtspiResult<AccessibleElement> {
            const auto p = answerOf<AccessibleRef>(
                [&](GError** error) { return AccessibleRef::adopt(atspi_accessible_get_parent(a(), error)); });
            if (!p.ok())
                return p.error();
            // The time is checked only when there is a parent, since only then does another call
            // follow.
            if (p.value() && !request.inTime())
                return AtspiError::timedOut;
            // The desktop frame is not given out as a parent, so a climb through the parents ends
            // at the application.
            if (!p.value() || atspi_accessible_get_role(p.value().get(), nullptr) == ATSPI_ROLE_DESKTOP_FRAME)
                return AtspiError::noValue;
            return wrap(p.value());
        });
    }

    AtspiResult<QString> text() override
    {
        // An end offset of -1 asks for everything up to the end of the text.
        return askText<QString>([](AtspiText* t, GError** e) { return takeString(atspi_text_get_text(t, 0, -1, e)); });
    }

    AtspiResult<qint64> characterCount() override
    {
        return askText<qint64>([](AtspiText* t, GError** e) { return qint64(atspi_text_get_character_count(t, e)); });
    }

    AtspiResult<TextRange> selection() override
    {
        return ask<TextRange>([&](const AtspiRequest& request) -> AtspiResult<TextRange> {
            const auto t = textFor(request);
            if (!t.ok())
                return t.error();
            const auto n = answerOf<int>([&](GError** e) { return atspi_text_get_n_selections(t.value().get(), e); });
            if (!n.ok())
                return n.error();
            // Only the first selection is read. Without one, the answer is the caret as an empty
            // range.
            if (n.value() > 0) {
                if (!request.inTime())
                    return AtspiError::timedOut;
                // The optional keeps two cases apart: an error ends the question, while no range
                // without an error falls through to the caret.
                const auto selected = answerOf<std::optional<TextRange>>([&](GError** e) -> std::optional<TextRange> {
                    const GMemory<AtspiRange> range(atspi_text_get_selection(t.value().get(), 0, e));
                    if (!range)
                        return std::nullopt;
                    // The two ends may come in either order. Offsets 9 and 4 give start 4 and
                    // length 9 - 4 = 5.
                    const qint64 start = std::min(range->start_offset, range->end_offset);
                    return TextRange{start, std::max(range->start_offset, range->end_offset) - start};
                });
                if (!selected.ok())
                    return selected.error();
                if (selected.value())
                    return *selected.value();
            }
            if (!request.inTime())
                return AtspiError::timedOut;
            return answerOf<TextRange>([&](GError** e) {
                return TextRange{atspi_text_get_caret_offset(t.value().get(), e), 0};
            });
        });
    }

    AtspiResult<QString> textInRange(TextRange range) override
    {
        // A negative location or length is turned down as invalidArgument before the text
        // interface is asked for; an empty range is allowed.
        return askText<QString>(
            [&](AtspiText* t, GError** e) {
                return takeString(atspi_text_get_text(t, gint(range.location), gint(range.end()), e));
            },
            range.location >= 0 && range.length >= 0);
    }

    AtspiResult<QString> documentUrl() override
    {
        return ask<QString>([&](const AtspiRequest& request) -> AtspiResult<QString> {
            if (!hasInterface(a(), "Document"))
                return AtspiError::unsupported;
            const auto d = GObjectRef<AtspiDocument>::adopt(atspi_accessible_get_document_iface(a()));
            QString url;
            // The keys are tried in this order and the first one with a text wins, so URI is asked
            // only when DocURL gives nothing.
            for (const char* key : {"DocURL", "URI"}) {
                if (!request.inTime())
                    return AtspiError::timedOut;
                // Declared inside the loop so that an error from the first key is cleared before
                // the second call, which needs an empty GError.
                Error err; // a key without a value: the next one is asked
                url = takeString(
                    atspi_document_get_document_attribute_value(d.get(), const_cast<gchar*>(key), err.out()));
                if (!url.isEmpty())
                    break;
            }
            if (url.isEmpty())
                return AtspiError::noValue;
            return url;
        });
    }

    AtspiResult<QStringList> actions() override
    {
        return ask<QStringList>([&](const AtspiRequest& request) -> AtspiResult<QStringList> {
            // An element without actions is an ordinary case here: it answers with an empty list,
            // not with unsupported.
            if (!hasInterface(a(), "Action"))
                return QStringList();
            const auto action = GObjectRef<AtspiAction>::adopt(atspi_accessible_get_action_iface(a()));
            if (!request.inTime())
                return AtspiError::timedOut;
            return answerOf<QStringList>([&](GError** error) -> AtspiResult<QStringList> {
                QStringList out;
                const int n = atspi_action_get_n_actions(action.get(), error);
                // A GError that is already set must not be passed to another call, so an error
                // from the count or from a name ends the loop. answerOf then gives that error and
                // the partial list is dropped.
                for (int i = 0; i < n && !*error; ++i) {
                    if (!request.inTime())
                        return AtspiError::timedOut;
                    out << takeString(atspi_action_get_action_name(action.get(), i, error));
                }
                return out;
            });
        });
    }

    AtspiResult<AccessibleElement> elementAt(QPointF point) override
    {
        return ask<AccessibleElement>([&](const AtspiRequest& request) -> AtspiResult<AccessibleElement> {
            // The casts cut toward zero, so x = 10.9 is asked as 10.
            const gint x = gint(point.x()), y = gint(point.y());
            // For an application the search starts at the window under the point. Any other
            // element starts at itself, and is itself the answer when nothing below it is hit.
            auto top = atspi_accessible_get_role(a(), nullptr) != ATSPI_ROLE_APPLICATION
                ? AtspiResult<AccessibleRef>(a_)
                : answerOf<AccessibleRef>([&](GError** error) { return windowAt(request, x, y, error); });
            if (!top.ok())
                return top.error();
            AccessibleRef current = std::move(top.value());
            if (!current)
                return AtspiError::noValue;
            // Descend to the deepest element at the point; the depth is bounded.
            for (int depth = 0; depth < 256 && request.inTime() && hasInterface(current.get(), "Component"); ++depth) {
                const auto c = GObjectRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(current.get()));
                Error hitErr;
                auto child = AccessibleRef::adopt(
                    atspi_component_get_accessible_at_point(c.get(), x, y, ATSPI_COORD_TYPE_SCREEN, hitErr.out()));
                // No child, or the element naming itself, means that nothing deeper was found.
                // Without the second test an element that answers with itself would be asked again
                // until the depth limit. When time runs out, the deepest element reached so far is
                // the answer.
                if (!child || child == current)
                    break;
                current = std::move(child);
            }
            return wrap(std::move(current));
        });
    }

    AtspiResult<AccessibleList> matches(const MatchRule& rule) override
    {
        return ask<AccessibleList>([&](const AtspiRequest& request) -> AtspiResult<AccessibleList> {
            // One kind may stand for several roles, so the kinds are flattened into one list,
            // which is empty when the rule names none.
            std::vector<AtspiRole> roles;
            for (ControlKind kind : rule.kinds)
                for (int role : atspiRolesOfKind(kind))
                    roles.push_back(AtspiRole(role));
            // The application's own search takes a few calls where the walk takes several per
            // element, so it is tried first; without a result from it the walk below takes over.
            if (hasInterface(a(), "Collection"))
                if (auto found = collectionMatches(request, rule, roles))
                    return std::move(*found);
            // Such a rule would rather have no answer than the walk.
            if (rule.applicationSearchOnly)
                return AtspiError::unsupported;
            return walkMatches(request, rule, roles);
        });
    }

    AtspiResult<qint64> processId() override
    {
        return askValue<qint64>([&](GError** e) { return qint64(atspi_accessible_get_process_id(a(), e)); });
    }

    AtspiResult<AccessibleSubtree> subtree(const SubtreeRequest& request) override
    {
        QString bus, root;
        // The names are copied out within a short request, whose lock is gone before the bulk read
        // begins.
        const auto named = ask<bool>([&](const AtspiRequest&) -> AtspiResult<bool> {
            bus = busName();
            root = path();
            return true;
        });
        if (!named.ok())
            return named.error();
        // No lock is held while the answers come in: the read does not go through libatspi.
        SubtreeRequest bounded = request;
        // The earlier deadline holds: with 800 ms left in the request and 300 ms left for the
        // thread, the read gets 300 ms.
        if (AccessibilityDeadline::current().deadlineNSecs() < bounded.deadline.deadlineNSecs())
            bounded.deadline = AccessibilityDeadline::current();
        auto read = readSubtreeInBulk(bus, root, bounded, requestTimeoutMs());
        if (!read)
            return AtspiError::unsupported;
        AccessibleSubtree out;
        out.cut = read->cut;
        out.elements.reserve(read->elements.size());
        // A parent is looked up by its index in out.elements, so the read has to list each parent
        // before its children. An element with parent 0 and indexInParent 2 becomes child 2 of
        // this node.
        for (size_t i = 0; i < read->elements.size(); ++i) {
            BulkReadElement& e = read->elements[i];
            AccessibleSnapshot snapshot = std::move(e.snapshot);
            // A negative parent marks the root. It is this node itself, so it keeps what this node
            // has already looked up.
            if (snapshot.parent < 0)
                snapshot.element = AccessibleElement(shared_from_this());
            else
                snapshot.element = AccessibleElement(std::make_shared<AtspiNode>(
                    out.elements[size_t(snapshot.parent)].element, e.indexInParent, bus, e.path, timeoutMs_));
            out.elements.push_back(std::move(snapshot));
        }
        return out;
    }

    // Negative values become 0, which stands for the default. Elements handed out earlier have
    // their own copy and are not changed.
    void setTimeout(int milliseconds) override { timeoutMs_ = std::max(0, milliseconds); }

    bool isSameElement(const AccessibleNode& other) const override
    {
        const auto* o = dynamic_cast<const AtspiNode*>(&other);
        if (!o)
            return false;
        // This shortcut is only for elements that both hold their reference from the start. The
        // reference of an element known by its place may be filled in by a request on another
        // thread, so such elements are compared by their names alone.
        if (!place_ && !o->place_ && a_ && o->a_ == a_)
            return true;
        return busName() == o->busName() && path() == o->path();
    }
    // Built from the same two names that isSameElement compares, so that equal elements have equal
    // hashes, as hash sets need.
    size_t hashValue() const override { return qHash(busName()) ^ qHash(path()); }
    QString debugText() const override { return busName() + path(); }

private:
    // This element's time-out, and the same cut to what is left of the calling thread's
    // deadline.
    int elementTimeoutMs() const { return timeoutMs_ > 0 ? timeoutMs_ : defaultTimeoutMs.load(); }
    // For the bulk read, which makes no AtspiRequest; ask passes the uncut time-out because the
    // request does the cutting itself.
    int requestTimeoutMs() const { return AccessibilityDeadline::boundedTimeout(elementTimeoutMs()); }

    // One request: body(request) runs within it, with the element's time-out. Past the
    // thread's deadline nothing is asked (timedOut), and an element whose object is gone
    // answers defunct.
    template <typename T, typename Body> AtspiResult<T> ask(Body&& body)
    {
        AtspiRequest request(elementTimeoutMs());
        if (!request.started())
            return AtspiError::timedOut;
        // The kind of connection is unknown until the object is found, so the slower one is
        // assumed: with 600 ms left and a time-out of 1500, a call of the look-up may wait 300 ms.
        // setTarget then sets the time-out again for the actual connection.
        request.cutTimeout(true); // for the look-up of an element known by its place
        if (!a())
            return AtspiError::defunct;
        request.setTarget(a());
        return body(request);
    }

    // A request of one read: get(GError**) gives the answer, unless its call sets an error.
    template <typename T, typename Get> AtspiResult<T> askValue(Get&& get)
    {
        return ask<T>([&](const AtspiRequest&) { return answerOf<T>(get); });
    }

    // A string property read by one libatspi call; noValue when empty if so asked.
    AtspiResult<QString> askString(gchar* (*get)(AtspiAccessible*, GError**), bool emptyIsNoValue = false)
    {
        return askValue<QString>([&](GError** error) -> AtspiResult<QString> {
            // When the call sets an error, answerOf discards this result, so noValue is given only
            // for a read that succeeded.
            QString s = takeString(get(a(), error));
            if (emptyIsNoValue && s.isEmpty())
                return AtspiError::noValue;
            return s;
        });
    }

    // A request of one read of the element's text: get(AtspiText*, GError**) as for askValue;
    // invalidArgument unless the arguments are valid.
    template <typename T, typename Get> AtspiResult<T> askText(Get&& get, bool argumentsValid = true)
    {
        return ask<T>([&](const AtspiRequest& request) -> AtspiResult<T> {
            // Checked inside the request, so a passed deadline or a gone element is reported ahead
            // of a bad argument.
            if (!argumentsValid)
                return AtspiError::invalidArgument;
            const auto t = textFor(request);
            if (!t.ok())
                return t.error();
            return answerOf<T>([&](GError** error) { return get(t.value().get(), error); });
        });
    }

    AccessibleElement wrap(AccessibleRef ref) const
    {
        // Passes on the stored value and not the resolved one, so that 0 goes on following the
        // default.
        return AccessibleElement(std::make_shared<AtspiNode>(std::move(ref), timeoutMs_));
    }

    // The libatspi object; for an element known by its place, looked up as the child at
    // its index, which must still have its path (else the element counts as gone). Under
    // the request lock.
    AtspiAccessible* a() const
    {
        // The look-up is tried once. The mark is set first, so after a failure the element stays
        // gone and later questions answer defunct without asking the bus again.
        if (!a_ && place_ && !placeLookedUp_) {
            placeLookedUp_ = true;
            // The cast holds because subtree() takes the parents from the elements it builds
            // itself. A parent that is known only by its place is looked up first, so this climbs
            // until it meets a node with a reference.
            auto* parent = static_cast<AtspiNode*>(place_->parent.node());
            if (AtspiAccessible* p = parent ? parent->a() : nullptr) {
                AccessibleRef child = childAt(p, place_->index, nullptr);
                // An AtspiAccessible begins with its AtspiObject, which makes the path readable
                // through this cast.
                const auto* obj = reinterpret_cast<const AtspiObject*>(child.get());
                if (obj && obj->path && QString::fromUtf8(obj->path) == place_->path)
                    a_ = std::move(child);
            }
        }
        return a_.get();
    }

    // An element known by its place keeps its names (its object has them too, checked at
    // the lookup), so that they never depend on whether it was looked up yet.
    QString busName() const
    {
        // Answers without a(), so comparing, hashing and printing an element known by its place
        // need no request lock.
        if (place_)
            return place_->busName;
        const auto* obj = reinterpret_cast<const AtspiObject*>(a());
        return obj && obj->app && obj->app->bus_name ? QString::fromUtf8(obj->app->bus_name) : QString();
    }
    QString path() const
    {
        if (place_)
            return place_->path;
        const auto* obj = reinterpret_cast<const AtspiObject*>(a());
        return obj && obj->path ? QString::fromUtf8(obj->path) : QString();
    }

    std::optional<QString> attribute(const char* key)
    {
        GHashTable* attrs = atspi_accessible_get_attributes(a(), nullptr);
        if (!attrs)
            return std::nullopt;
        // v points into the table, so the text is copied before the table is let go below.
        const auto* v = static_cast<const gchar*>(g_hash_table_lookup(attrs, key));
        std::optional<QString> out;
        if (v)
            out = QString::fromUtf8(v);
        g_hash_table_unref(attrs);
        return out;
    }

    // Reads the role once; the error of the read when it failed (then nothing is kept:
    // the next request may succeed).
    std::optional<AtspiError> roleFacts(const AtspiRequest& request)
    {
        if (roleRead_)
            return std::nullopt;
        const auto read = answerOf<AtspiRole>([&](GError** e) { return atspi_accessible_get_role(a(), e); });
        if (!read.ok())
            return read.error();
        const AtspiRole role = read.value();
        AtspiRoleFacts facts;
        facts.role = int(role);
        // Only the roles in these three groups need further reads to settle their name; for the
        // others one call is enough.
        const bool textLike = role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_COMBO_BOX;
        const bool landmark = role == ATSPI_ROLE_LANDMARK || role == ATSPI_ROLE_SECTION;
        const bool panel = role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_FILLER;
        if ((textLike || landmark || panel) && !request.inTime())
            return AtspiError::timedOut;
        if (textLike) {
            const StateSet s = statesOf(a());
            facts.multiLine = s.has(AccessibleState::multiLine);
            facts.editable = s.has(AccessibleState::editable);
        }
        if (landmark)
            facts.xmlRoles = attribute("xml-roles").value_or(QString());
        RoleName name = roleNameForAtspi(facts);
        // A top-level element of an application is a window, whatever its role says.
        if (panel) {
            // A panel or filler directly below an application becomes AXWindow with
            // AXStandardWindow, replacing the name just derived.
            const auto parent = AccessibleRef::adopt(atspi_accessible_get_parent(a(), nullptr));
            if (parent && !request.inTime())
                return AtspiError::timedOut;
            if (parent && atspi_accessible_get_role(parent.get(), nullptr) == ATSPI_ROLE_APPLICATION)
                name = {QStringLiteral("AXWindow"), QStringLiteral("AXStandardWindow")};
        }
        // Stored after the last return with an error, so the mark, the role and the name change
        // together and a request that ran out of time leaves none of them behind.
        roleRead_ = true;
        atspiRole_ = role;
        roleName_ = name;
        return std::nullopt;
    }

    bool isProtected(const AtspiRequest& request)
    {
        return !roleFacts(request) && isProtectedAtspiRole(int(atspiRole_));
    }

    // The text interface for the reads of a request: unsupported for password entries and
    // elements without one, timedOut past the deadline.
    AtspiResult<GObjectRef<AtspiText>> textFor(const AtspiRequest& request)
    {
        if (isProtected(request) || !hasInterface(a(), "Text"))
            return AtspiError::unsupported;
        auto t = GObjectRef<AtspiText>::adopt(atspi_accessible_get_text_iface(a()));
        if (!t)
            return AtspiError::unsupported;
        // The last step before the text is handed over, so that the caller's first read starts
        // with a freshly cut time-out.
        if (!request.inTime())
            return AtspiError::timedOut;
        return t;
    }

    // The topmost showing window of the application that holds the point; none when no
    // window does.
    AtspiResult<AccessibleRef> windowAt(const AtspiRequest& request, gint x, gint y, GError** error)
    {
        // The windows are tried in child order and the first that fits is taken. An error left in
        // error by the count or by childAt ends the loop and becomes the answer of elementAt.
        const int n = atspi_accessible_get_child_count(a(), error);
        for (int i = 0; i < n && !*error; ++i) {
            if (!request.inTime())
                return AtspiError::timedOut;
            AccessibleRef w = childAt(a(), i, error);
            if (!w || !statesOf(w.get()).has(AccessibleState::showing) || !hasInterface(w.get(), "Component"))
                continue;
            const auto c = GObjectRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(w.get()));
            // An error of this test is ignored, so a window that cannot answer counts as not
            // holding the point.
            if (atspi_component_contains(c.get(), x, y, ATSPI_COORD_TYPE_SCREEN, nullptr))
                return w;
        }
        return AccessibleRef();
    }

    // org.a11y.atspi.Collection.GetMatches: the application searches its own tree. None
    // when the call fails, so that the caller walks instead.
    std::optional<AccessibleList> collectionMatches(const AtspiRequest& request, const MatchRule& rule,
                                                    const std::vector<AtspiRole>& roles)
    {
        const auto collection = GObjectRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(a()));
        if (!collection)
            return std::nullopt;
        // One search by role or by state. All the states have to hold but any one of the roles is
        // enough: with showingOnly and two roles, a match is showing and has either role.
        auto query = [&](bool byRole) -> std::optional<AccessibleList> {
            GArray* stateArray = g_array_new(FALSE, FALSE, sizeof(gint));
            if (rule.showingOnly) {
                // g_array_append_val takes the address of its argument, so a constant has to be
                // put in a variable first.
                const gint showing = ATSPI_STATE_SHOWING;
                g_array_append_val(stateArray, showing);
            }
            if (rule.focusedOnly) {
                const gint focused = ATSPI_STATE_FOCUSED;
                g_array_append_val(stateArray, focused);
            } else if (!byRole) {
                const gint focusable = ATSPI_STATE_FOCUSABLE;
                g_array_append_val(stateArray, focusable);
            }
            const auto states = GObjectRef<AtspiStateSet>::adopt(atspi_state_set_new(stateArray));
            g_array_free(stateArray, TRUE);
            GArray* roleArray = g_array_new(FALSE, FALSE, sizeof(gint));
            if (byRole)
                for (AtspiRole role : roles) {
                    const gint value = role;
                    g_array_append_val(roleArray, value);
                }
            const auto matchRule = GObjectRef<AtspiMatchRule>::adopt(atspi_match_rule_new(
                states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, roleArray,
                ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
            g_array_free(roleArray, TRUE);
            Error err;
            // The call takes 0 as no limit, which a negative rule.limit means here: -1 is passed
            // as 0 and 5 as 5.
            GArray* found
                = atspi_collection_get_matches(collection.get(), matchRule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                               rule.limit < 0 ? 0 : rule.limit, TRUE, err.out());
            if (err.isSet() || !found) {
                if (found)
                    g_array_free(found, TRUE);
                return std::nullopt;
            }
            AccessibleList out;
            // Each entry is a reference that now belongs to this code and is adopted by its
            // element. Freeing the array afterwards releases only its storage.
            for (guint i = 0; i < found->len; ++i)
                out.push_back(wrap(AccessibleRef::adopt(g_array_index(found, AtspiAccessible*, i))));
            g_array_free(found, TRUE);
            return out;
        };
        AccessibleList out;
        // The focused state alone decides here and the roles are not used, just as in the walk.
        if (rule.focusedOnly)
            return query(false);
        if (!roles.empty()) {
            auto byRole = query(true);
            if (!byRole)
                return std::nullopt;
            out = std::move(*byRole);
        }
        // A single rule joins its roles and states with and, while orFocusable means or, so a
        // second search is made and added to the first.
        if (rule.orFocusable) {
            if (!request.inTime())
                return std::nullopt;
            auto focusable = query(false);
            if (!focusable)
                return std::nullopt;
            // A focusable element that also has a wanted role is found by both searches. It is
            // kept once, at its place among the role matches, and the other focusable ones follow.
            std::unordered_set<AccessibleElement, AccessibleElementHash> have(out.begin(), out.end());
            for (auto& e : *focusable)
                if (have.insert(e).second)
                    out.push_back(std::move(e));
        }
        // Each search keeps to the limit by itself, but not the two together: with a limit of 5
        // they may give 10 elements, which are cut to 5.
        if (rule.limit >= 0 && int(out.size()) > rule.limit)
            out.resize(size_t(rule.limit));
        return out;
    }

    // The same search as a bounded walk over the showing descendants.
    AccessibleList walkMatches(const AtspiRequest& request, const MatchRule& rule, const std::vector<AtspiRole>& roles)
    {
        AccessibleList results;
        // The starting element is entered at once, so it is never a match itself, and an element
        // met again is skipped, which ends a walk through a looping tree.
        std::unordered_set<AtspiAccessible*> seen{a()};
        std::vector<AccessibleRef> stack;
        auto pushChildren = [&](AtspiAccessible* parent) {
            const int n = atspi_accessible_get_child_count(parent, nullptr);
            // Pushed from last to first so that the first child is popped first: A, B, C go in as
            // C, B, A, and what is below A comes before B. At most 10000 children of a parent are
            // taken, and a count of zero or less pushes nothing.
            for (int i = std::min(n, 10000) - 1; i >= 0; --i)
                if (AccessibleRef c = childAt(parent, i, nullptr))
                    stack.push_back(std::move(c));
        };
        pushChildren(a());
        int visited = 0;
        while (!stack.empty() && (rule.limit < 0 || int(results.size()) < rule.limit)) {
            if (!request.inTime())
                break; // what was found by the deadline
            AccessibleRef e = std::move(stack.back());
            stack.pop_back();
            // Repeated elements do not count as visited. After 50000 visits the rest of the stack
            // is emptied without asking anything.
            if (!seen.insert(e.get()).second || ++visited > 50000)
                continue;
            const StateSet s = statesOf(e.get());
            // Stands before the children are pushed, so with showingOnly a hidden element takes
            // everything below it out of the search.
            if (rule.showingOnly && !s.has(AccessibleState::showing))
                continue;
            // Has to come before the results are filled, because wrap takes the reference out of
            // e.
            pushChildren(e.get());
            if (rule.focusedOnly) {
                if (s.has(AccessibleState::focused))
                    results.push_back(wrap(std::move(e)));
                continue;
            }
            const AtspiRole role = atspi_accessible_get_role(e.get(), nullptr);
            if (std::find(roles.begin(), roles.end(), role) != roles.end()
                || (rule.orFocusable && s.has(AccessibleState::focusable)))
                results.push_back(wrap(std::move(e)));
        }
        return results;
    }

    struct Place {
        // Holding the parent keeps the chain of ancestors alive for as long as a descendant may
        // still need it for its look-up.
        AccessibleElement parent; // an AtspiNode
        int index = 0;
        QString busName, path;
    };
    mutable AccessibleRef a_;
    int timeoutMs_;
    std::optional<Place> place_;
    mutable bool placeLookedUp_ = false;
    bool roleRead_ = false;
    // This and roleName_ have a meaning only once roleRead_ is set.
    AtspiRole atspiRole_ = ATSPI_ROLE_INVALID;
    RoleName roleName_;
};
} // namespace

AccessibleElement makeElement(AccessibleRef a, int timeoutMs)
{
    return AccessibleElement(std::make_shared<AtspiNode>(std::move(a), timeoutMs));
}

bool isAtspiElement(const AccessibleElement& element)
{
    // An empty handle gives false before its node is touched, and the cast tells this backend's
    // nodes from other kinds of AccessibleNode.
    return element && dynamic_cast<const AtspiNode*>(element.node());
}

} // namespace atspi_backend
