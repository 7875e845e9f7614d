/*
 * Implements an accessible element held in memory, whose answers, errors and delays are set by the
 * caller. Setters store values under a mutex, and the question methods read them back after
 * passing through ask(), which counts the request, applies the deadline and delay, and picks any
 * error to return. Simple questions share the answer() template; those that need a lookup, a limit
 * or a callback do the same steps by hand. subtree() is built on top, walking the element and its
 * descendants through their own public questions, so their errors and counts apply there too.
 */
#include "platform/accessibility/FakeAccessibility.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <unordered_set>
#include <thread>

using Q = FakeAccessible::Question;

// Leaves every answer unset. Elements have to be owned by a shared_ptr, because handle() calls
// shared_from_this, which throws on an object that no shared_ptr owns.
std::shared_ptr<FakeAccessible> FakeAccessible::make(const QString& debugName)
{
    auto node = std::make_shared<FakeAccessible>();
    node->debugName_ = debugName;
    return node;
}

// Falls back to the role as the debug name. The states start as showing and visible alone; others,
// such as enabled, are added with addState.
std::shared_ptr<FakeAccessible> FakeAccessible::make(const QString& role, QRectF extents, const QString& debugName)
{
    auto node = make(debugName.isEmpty() ? role : debugName);
    node->setRole(role).setExtents(extents).setStates({AccessibleState::showing, AccessibleState::visible});
    return node;
}

// Expands to a whole function body: lock, run the statements, return the element so that calls can
// be chained. It is variadic because statements such as RoleName{role, subrole} contain commas,
// which the preprocessor would otherwise take as argument separators.
#define SETTER(...)                                                                                                    \
    {                                                                                                                  \
        QMutexLocker lock(&mutex_);                                                                                    \
        __VA_ARGS__;                                                                                                   \
        return *this;                                                                                                  \
    }

// Setting an answer also erases the error stored for its question, so a value set after fail() is
// seen again. addState and removeState leave a stored states error in place. setText moves the
// selection too: "abc" gives location 3 and length 0, so a custom selection must be set after the
// text.
FakeAccessible& FakeAccessible::setRole(const QString& role, const QString& subrole) SETTER(
    role_ = RoleName{role, subrole}; errors_.erase(Q::role)) FakeAccessible& FakeAccessible::setExtents(QRectF extents)
    SETTER(extents_ = extents; errors_.erase(Q::extents)) FakeAccessible& FakeAccessible::setName(const QString& name)
        SETTER(name_ = name; errors_.erase(Q::name)) FakeAccessible& FakeAccessible::setDescription(const QString& d)
            SETTER(description_ = d; errors_.erase(Q::description)) FakeAccessible& FakeAccessible::setAccessibleId(
                const QString& id) SETTER(accessibleId_ = id; errors_.erase(Q::accessibleId))
                FakeAccessible& FakeAccessible::setObjectAttribute(const QString& key, const QString& value) SETTER(
                    attributes_[key] = value;
                    errors_.erase(Q::objectAttribute)) FakeAccessible& FakeAccessible::setStates(StateSet states)
                    SETTER(states_ = states;
                           errors_.erase(Q::states)) FakeAccessible& FakeAccessible::addState(AccessibleState state)
                        SETTER(states_.add(state)) FakeAccessible& FakeAccessible::removeState(AccessibleState state)
                            SETTER(states_.bits &= ~quint32(state)) FakeAccessible& FakeAccessible::setChildren(
                                const AccessibleList& children) SETTER(children_ = children; errors_.erase(Q::children))
                                FakeAccessible& FakeAccessible::setParent(const AccessibleElement& parent) SETTER(
                                    parent_ = parent; errors_.erase(Q::parent))
                                    FakeAccessible& FakeAccessible::setText(const QString& text) SETTER(
                                        text_ = text; selection_ = TextRange{text.size(), 0}; errors_.erase(Q::text);
                                        errors_.erase(
                                            Q::selection)) FakeAccessible& FakeAccessible::setSelection(TextRange range)
                                        SETTER(selection_ = range; errors_.erase(Q::selection))
                                            FakeAccessible& FakeAccessible::setDocumentUrl(const QString& url) SETTER(
                                                documentUrl_ = url;
                                                errors_.erase(Q::documentUrl))
                                                FakeAccessible& FakeAccessible::setActions(
                                                    const QStringList& actions) SETTER(actions_ = actions;
                                                                                       errors_.erase(Q::actions))
                                                    FakeAccessible& FakeAccessible::setProcessId(qint64 pid)
                                                        SETTER(pid_ = pid) FakeAccessible& FakeAccessible::setHitTest(
                                                            std::function<AccessibleElement(QPointF)>
                                                                h) SETTER(hitTest_ = std::move(h))
                                                            FakeAccessible& FakeAccessible::setMatches(
                                                                std::function<AccessibleList(const MatchRule&)>
                                                                    h) SETTER(matches_ = std::move(h))
                                                                FakeAccessible& FakeAccessible::fail(
                                                                    Question question,
                                                                    AtspiError error) SETTER(errors_[question] = error)
                                                                    FakeAccessible& FakeAccessible::failAll(
                                                                        std::optional<AtspiError> error) SETTER(failAll_
                                                                                                                = error)
                                                                        FakeAccessible& FakeAccessible::setAnswerDelay(
                                                                            int milliseconds)
                                                                            SETTER(delayMs_ = milliseconds)

#undef SETTER

                                                                                int FakeAccessible::requestCount(
                                                                                    Question question) const
{
    // A question that was never asked has no entry, and value() then gives 0.
    QMutexLocker lock(&mutex_);
    return requests_.value(int(question));
}

// The caller must hold mutex_, and holds it again on return, but it may be released in between
// while a delay runs. Anything read from the element before this call can therefore be out of date
// afterwards.
std::optional<AtspiError> FakeAccessible::ask(Question question)
{
    // A request past the caller's deadline is not made; one that would answer after it
    // waits until then and times out, as a bus request would.
    if (AccessibilityDeadline::hasExpired())
        return AtspiError::timedOut;
    // Counted before the delay and the error checks, so requests that fail or time out count as
    // well. One refused above for an expired deadline does not.
    ++requests_[int(question)];
    // The instance check comes first because a program may have no QCoreApplication, and then
    // there is no main thread to compare with.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++mainThreadRequests_;
    if (delayMs_ > 0) {
        // The element's lock is the caller's (taken for the answer); setters of other
        // threads go on while the answer is late.
        const int waitMs = AccessibilityDeadline::boundedTimeout(delayMs_);
        // The sleep must not hold the mutex, or setters and other questions would block for the
        // whole delay. It is locked again before returning because the caller's QMutexLocker will
        // unlock it.
        mutex_.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        mutex_.lock();
        // A wait shorter than the delay means the deadline cut it. With a delay of 500 and a
        // bounded wait of 200, the thread sleeps 200 ms and the request times out.
        if (waitMs < delayMs_)
            return AtspiError::timedOut;
    }
    // Takes precedence over errors for single questions. Both are read after the delay, so an
    // error set during the wait already applies to this request.
    if (failAll_)
        return failAll_;
    const auto it = errors_.find(question);
    if (it != errors_.end())
        return it->second;
    return std::nullopt;
}

// Common path for questions with one stored value: an error from ask() wins even when a value is
// set, and a missing value gives the error passed as unset. The value comes by reference, so where
// a caller passes the member itself, a value set during the delay is the one returned.
template <typename T>
AtspiResult<T> FakeAccessible::answer(Question question, const std::optional<T>& value, AtspiError unset)
{
    QMutexLocker lock(&mutex_);
    if (const auto e = ask(question))
        return *e;
    if (!value)
        return unset;
    return *value;
}

AtspiResult<RoleName> FakeAccessible::role()
{
    return answer(Q::role, role_, AtspiError::noValue);
}
AtspiResult<QString> FakeAccessible::name()
{
    return answer(Q::name, name_, AtspiError::noValue);
}
AtspiResult<QString> FakeAccessible::description()
{
    return answer(Q::description, description_, AtspiError::noValue);
}
// There is no stored value for this question, so it gives noValue unless ask() returns another
// error.
AtspiResult<QString> FakeAccessible::localizedRoleName()
{
    return answer(Q::localizedRoleName, std::optional<QString>(), AtspiError::noValue);
}
AtspiResult<QString> FakeAccessible::accessibleId()
{
    return answer(Q::accessibleId, accessibleId_, AtspiError::noValue);
}

// Locks and asks by hand because the lookup by key must happen under the mutex. Every key shares
// one Question, so an error or a count for objectAttribute covers them all.
AtspiResult<QString> FakeAccessible::objectAttribute(const QString& key)
{
    QMutexLocker lock(&mutex_);
    if (const auto e = ask(Q::objectAttribute))
        return *e;
    const auto it = attributes_.find(key);
    if (it == attributes_.end())
        return AtspiError::noValue;
    return it->second;
}

// The set is a plain member, so there is no unset case: an element without states answers with an
// empty set.
AtspiResult<StateSet> FakeAccessible::states()
{
    return answer(Q::states, std::optional<StateSet>(states_), AtspiError::noValue);
}
AtspiResult<QRectF> FakeAccessible::extents()
{
    return answer(Q::extents, extents_, AtspiError::unsupported);
}

// Children that were never set give an empty list, not an error.
AtspiResult<AccessibleList> FakeAccessible::children(int maxCount)
{
    QMutexLocker lock(&mutex_);
    if (const auto e = ask(Q::children))
        return *e;
    AccessibleList out = children_.value_or(AccessibleList{});
    // Keeps the first maxCount children: five children with a limit of 2 leave the first two. A
    // negative limit is raised to 0, since it would turn into a huge size when cast to size_t.
    if (int(out.size()) > maxCount)
        out.resize(size_t(std::max(0, maxCount)));
    return out;
}

AtspiResult<AccessibleElement> FakeAccessible::parent()
{
    return answer(Q::parent, parent_ ? std::optional<AccessibleElement>(parent_) : std::nullopt, AtspiError::noValue);
}

AtspiResult<QString> FakeAccessible::text()
{
    return answer(Q::text, text_, AtspiError::unsupported);
}

// Derived from the text, so it has no setter of its own. QString counts UTF-16 units, so a
// character outside the basic plane counts as two.
AtspiResult<qint64> FakeAccessible::characterCount()
{
    return answer(Q::characterCount, text_ ? std::optional<qint64>(text_->size()) : std::nullopt,
                  AtspiError::unsupported);
}

// A selection is reported only when text is set; setSelection alone still leaves this unsupported.
AtspiResult<TextRange> FakeAccessible::selection()
{
    return answer(Q::selection, text_ ? selection_ : std::nullopt, AtspiError::unsupported);
}

AtspiResult<QString> FakeAccessible::textInRange(TextRange range)
{
    QMutexLocker lock(&mutex_);
    if (const auto e = ask(Q::textInRange))
        return *e;
    if (!text_)
        return AtspiError::unsupported;
    // Rejected explicitly because mid() accepts negative values and gives them meanings of its
    // own. A range past the end is no error: "hello" with location 3 and length 10 gives "lo".
    if (range.location < 0 || range.length < 0)
        return AtspiError::invalidArgument;
    return text_->mid(range.location, range.length);
}

AtspiResult<QString> FakeAccessible::documentUrl()
{
    return answer(Q::documentUrl, documentUrl_, AtspiError::unsupported);
}
AtspiResult<QStringList> FakeAccessible::actions()
{
    return answer(Q::actions, std::optional<QStringList>(actions_), AtspiError::noValue);
}

// The handler is copied under the lock and called after it is released. QMutex is not recursive,
// so a handler that asks this same element something would deadlock if the lock were still held.
AtspiResult<AccessibleElement> FakeAccessible::elementAt(QPointF point)
{
    std::function<AccessibleElement(QPointF)> hit;
    {
        QMutexLocker lock(&mutex_);
        if (const auto e = ask(Q::elementAt))
            return *e;
        hit = hitTest_;
    }
    // A missing handler and a handler that finds nothing look the same to the caller: both give
    // noValue.
    const AccessibleElement found = hit ? hit(point) : AccessibleElement();
    if (!found)
        return AtspiError::noValue;
    return found;
}

AtspiResult<AccessibleList> FakeAccessible::matches(const MatchRule& rule)
{
    std::function<AccessibleList(const MatchRule&)> handler;
    {
        QMutexLocker lock(&mutex_);
        if (const auto e = ask(Q::matches))
            return *e;
        handler = matches_;
    }
    // Unlike elementAt, a missing handler is unsupported here, while a handler that returns an
    // empty list is a successful answer. As there, it runs outside the lock.
    if (!handler)
        return AtspiError::unsupported;
    return handler(rule);
}

// A negative pid, the initial value, stands for unset; 0 would be returned as a value.
AtspiResult<qint64> FakeAccessible::processId()
{
    return answer(Q::processId, pid_ >= 0 ? std::optional<qint64>(pid_) : std::nullopt, AtspiError::noValue);
}

FakeAccessible& FakeAccessible::answerSubtrees(bool answer)
{
    QMutexLocker lock(&mutex_);
    answersSubtrees_ = answer;
    return *this;
}

namespace {
// Turns a failed answer into an empty optional, so a snapshot records that a value is missing but
// not why.
template <typename T> std::optional<T> valueOf(const AtspiResult<T>& r)
{
    return r.ok() ? std::optional<T>(r.value()) : std::nullopt;
}
} // namespace

// Walks breadth first from this element and appends snapshots to one flat list in which each
// refers to its parent by index. The call itself does not go through ask(), so errors, delays and
// counts come only from the questions put to each element.
AtspiResult<AccessibleSubtree> FakeAccessible::subtree(const SubtreeRequest& request)
{
    {
        // The lock covers just the flag. The walk starts with this element's own questions, which
        // lock mutex_ again.
        QMutexLocker lock(&mutex_);
        if (!answersSubtrees_)
            return AtspiError::unsupported;
    }
    // One depth after another, the children taken in turn, each element asked its own
    // questions, as the bus read does.
    AccessibleSubtree out;
    // Each entry pairs an element with its parent's index in out.elements, and -1 marks the root.
    std::vector<std::pair<AccessibleElement, int>> depth{{handle(), -1}};
    // Keeps an element from being taken twice, which also ends the walk when children form a
    // cycle.
    std::unordered_set<AccessibleElement, AccessibleElementHash> seen{handle()};
    size_t asked = 1;
    while (!depth.empty()) {
        std::vector<std::pair<int, AccessibleList>> parents;
        for (const auto& [element, parent] : depth) {
            // An element whose role fails is left out, and its children are never asked for. It
            // has still used up one place of maxCount.
            const auto role = element.role();
            if (!role.ok())
                continue;
            AccessibleSnapshot s;
            s.element = element;
            s.parent = parent;
            s.role = role.value();
            s.states = element.states().ok() ? element.states().value() : StateSet();
            s.extents = valueOf(element.extents());
            s.name = valueOf(element.name());
            s.description = valueOf(element.description());
            s.accessibleId = valueOf(element.accessibleId());
            s.placeholder = valueOf(element.objectAttribute(QStringLiteral("placeholder-text")));
            s.actions = valueOf(element.actions());
            // Text is asked only for these roles and never for AXSecureTextField, so a secure
            // field's snapshot carries neither text nor textError. For the others, textError keeps
            // the reason for a failed read.
            static const QStringList textRoles{"AXTextField", "AXTextArea", "AXStaticText", "AXComboBox"};
            if (textRoles.contains(s.role.role) && s.role.subrole != QLatin1String("AXSecureTextField")) {
                const auto text = element.text();
                s.text = valueOf(text);
                if (!text.ok())
                    s.textError = text.error();
            }
            const int index = int(out.elements.size());
            // A leaf is recorded but not descended into. Besides the requested roles, that means
            // elements without extents and those with no area, except AXGroup: a 0 by 20 AXButton
            // stops here, while a 0 by 20 AXGroup still has its children read. This must be worked
            // out before s is moved from below.
            const bool leaf = request.leafRoles.contains(s.role.role) || !s.extents
                || ((s.extents->width() <= 0 || s.extents->height() <= 0) && s.role.role != QLatin1String("AXGroup"));
            out.elements.push_back(std::move(s));
            if (leaf)
                continue;
            // A failed children request is treated like an element without children. The index
            // stays valid because out.elements only grows.
            if (auto children = element.children(request.maxChildren); children.ok())
                parents.push_back({index, std::move(children.value())});
        }
        std::vector<int> counts;
        // Entry n holds the number of children of parents[n], so the slot returned by
        // childrenInTurn can index parents directly.
        for (const auto& [index, children] : parents)
            counts.push_back(int(children.size()));
        std::vector<std::pair<AccessibleElement, int>> next;
        for (const auto& [slot, i] : childrenInTurn(counts)) {
            // The root already counts as one. With maxCount 3 and five children, two are taken and
            // the third sets cut. Elements already placed in next are still read in the following
            // round.
            if (int(asked) >= request.maxCount) {
                out.cut = true;
                break;
            }
            const auto& [index, children] = parents[slot];
            // The insert succeeds only on first sight, so an element listed under two parents
            // belongs to the one reached first, and the repeat does not count towards the limit.
            if (seen.insert(children[size_t(i)]).second) {
                next.push_back({children[size_t(i)], index});
                ++asked;
            }
        }
        // Moves to the next depth; the loop ends once a round has added no new elements.
        depth = std::move(next);
    }
    return out;
}
