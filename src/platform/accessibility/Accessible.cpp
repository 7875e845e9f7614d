/*
 * Forwards requests on element handles to their nodes and governs how long requests may take and
 * on which thread posted work runs. A request on a null handle is answered with defunct.
 * AccessibilityDeadline keeps one limit per thread, and boundedTimeout turns it into a time-out
 * for a single request. exposureOf sets such a limit and then walks from the application to one of
 * its windows to judge what is exposed. Posted tasks run one at a time, in order, on a background
 * thread that is started on first use.
 */
#include "platform/accessibility/Accessible.h"

#include <QHashFunctions>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

QString describeAtspiError(AtspiError error)
{
    // There is no default label, so compilers that check enum switches can point out a new
    // enumerator. The return below catches values outside the enum.
    switch (error) {
    case AtspiError::failed: return QStringLiteral("the request failed");
    case AtspiError::defunct: return QStringLiteral("the element is gone");
    case AtspiError::timedOut: return QStringLiteral("the application did not answer in time");
    case AtspiError::unsupported: return QStringLiteral("the element does not support the request");
    case AtspiError::noValue: return QStringLiteral("the element has no value for the request");
    case AtspiError::invalidArgument: return QStringLiteral("the request was malformed");
    case AtspiError::disabled: return QStringLiteral("assistive technologies are not enabled");
    }
    return QStringLiteral("unknown error");
}

// Expands to two statements and brings its own final semicolon, so it has to be the last thing in
// a function body.
#define FORWARD(type, call)                                                                                            \
    if (!node_)                                                                                                        \
        return AtspiError::defunct;                                                                                    \
    return node_->call;

// Each FORWARD line below closes one function with its brace and opens the next on the same line.
// To add or remove a method, move the brace and the following signature together.
AtspiResult<RoleName> AccessibleElement::role() const {
    FORWARD(RoleName, role())} AtspiResult<QString> AccessibleElement::name() const {
    FORWARD(QString, name())} AtspiResult<QString> AccessibleElement::description() const {
    FORWARD(QString, description())} AtspiResult<QString> AccessibleElement::localizedRoleName() const {
    FORWARD(QString, localizedRoleName())} AtspiResult<QString> AccessibleElement::accessibleId() const {
    FORWARD(QString,
            accessibleId())} AtspiResult<QString> AccessibleElement::objectAttribute(const QString& key) const {
    FORWARD(QString, objectAttribute(key))} AtspiResult<StateSet> AccessibleElement::states() const {
    FORWARD(StateSet, states())} AtspiResult<QRectF> AccessibleElement::extents() const {
    FORWARD(QRectF, extents())} AtspiResult<AccessibleList> AccessibleElement::children(int maxCount) const {
    FORWARD(AccessibleList, children(maxCount))} AtspiResult<AccessibleElement> AccessibleElement::parent() const {
    FORWARD(AccessibleElement, parent())} AtspiResult<QString> AccessibleElement::text() const {
    FORWARD(QString, text())} AtspiResult<qint64> AccessibleElement::characterCount() const {
    FORWARD(qint64, characterCount())} AtspiResult<TextRange> AccessibleElement::selection() const {
    FORWARD(TextRange, selection())} AtspiResult<QString> AccessibleElement::textInRange(TextRange range) const {
    FORWARD(QString, textInRange(range))} AtspiResult<QString> AccessibleElement::documentUrl() const {
    FORWARD(QString, documentUrl())} AtspiResult<QStringList> AccessibleElement::actions() const {
    FORWARD(QStringList, actions())} AtspiResult<AccessibleElement> AccessibleElement::elementAt(QPointF point) const {
    FORWARD(AccessibleElement,
            elementAt(point))} AtspiResult<AccessibleList> AccessibleElement::matches(const MatchRule& rule) const {
    FORWARD(AccessibleList, matches(rule))} AtspiResult<qint64> AccessibleElement::processId() const {
    FORWARD(qint64, processId())}

// Lists (parent, child index) pairs round by round: the first child of each parent, then the
// second, and so on. Counts {2, 0, 3} give (0,0) (2,0) (0,1) (2,1) (2,2). Stopping early therefore
// shares the limit among the parents instead of spending it on the first.
std::vector<std::pair<size_t, int>> childrenInTurn(const std::vector<int>& childCounts)
{
    std::vector<std::pair<size_t, int>> order;
    std::vector<size_t> left; // the parents with children still to take
    for (size_t slot = 0; slot < childCounts.size(); ++slot)
        if (childCounts[slot] > 0)
            left.push_back(slot);
    for (int i = 0; !left.empty(); ++i) {
        // Holds the parents that have a child at index i + 1. They keep their order, and the loop
        // ends once a round leaves none.
        std::vector<size_t> still;
        for (const size_t slot : left) {
            order.push_back({slot, i});
            if (i + 1 < childCounts[slot])
                still.push_back(slot);
        }
        left = std::move(still);
    }
    return order;
}

AtspiResult<AccessibleSubtree> AccessibleElement::subtree(const SubtreeRequest& request) const
{
    FORWARD(AccessibleSubtree, subtree(request))
}

#undef FORWARD

void AccessibleElement::setTimeout(int milliseconds) const
{
    // There is no result to carry an error, so a null handle is simply ignored.
    if (node_)
        node_->setTimeout(milliseconds);
}

bool operator==(const AccessibleElement& a, const AccessibleElement& b)
{
    if (a.node_ == b.node_)
        return true;
    if (!a.node_ || !b.node_)
        return false;
    return a.node_->isSameElement(*b.node_);
}

size_t AccessibleElement::hashValue() const
{
    // All null handles compare equal, so they need one common hash.
    return node_ ? node_->hashValue() : 0;
}
QString AccessibleElement::debugText() const
{
    return node_ ? node_->debugText() : QStringLiteral("<nil>");
}

// --- request deadlines

namespace {
// One limit per thread, so a scope on one thread does not affect requests on another. A posted
// task does not inherit the limit of the thread that posted it.
thread_local QDeadlineTimer threadDeadline{QDeadlineTimer::Forever};
} // namespace

AccessibilityDeadline::AccessibilityDeadline(QDeadlineTimer deadline)
    : previous_(threadDeadline)
{
    // A nested scope can only tighten the limit. With 200 ms left outside, asking for 500 ms
    // changes nothing, while 50 ms takes effect. A timer that never expires compares as the
    // largest value, so any finite deadline replaces it.
    if (deadline.deadlineNSecs() < threadDeadline.deadlineNSecs())
        threadDeadline = deadline;
}

AccessibilityDeadline::~AccessibilityDeadline()
{
    // Puts back what was in force before, so scopes must end on the thread that opened them and in
    // reverse order.
    threadDeadline = previous_;
}

QDeadlineTimer AccessibilityDeadline::current()
{
    return threadDeadline;
}

int AccessibilityDeadline::boundedTimeout(int milliseconds)
{
    if (threadDeadline.isForever())
        return milliseconds;
    // With 300 ms left, a time-out of 1000 becomes 300; with 5000 left it stays 1000; after expiry
    // it is 1, not 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    return int(std::clamp<qint64>(threadDeadline.remainingTime(), 1, std::max(milliseconds, 1)));
}

WindowExposure AccessibilityService::exposureOf(qint64 pid, QDeadlineTimer deadline)
{
    // Must stay a named local: it holds the limit for the requests below until the function
    // returns.
    const AccessibilityDeadline bounded(deadline);
    const AccessibleElement application = applicationElement(pid);
    const auto windows = application.children();
    if (!windows.ok())
        return WindowExposure::noWindow;
    // The active window, else the first showing one.
    AccessibleElement window;
    for (const AccessibleElement& w : windows.value()) {
        const auto states = w.states();
        // One window that cannot report its states is passed over and does not spoil the search.
        if (!states.ok())
            continue;
        if (states.value().has(AccessibleState::active)) {
            window = w;
            // An active window wins even over a showing one found earlier, which is why only this
            // branch ends the loop.
            break;
        }
        if (!window && states.value().has(AccessibleState::showing))
            window = w;
    }
    if (!window)
        return WindowExposure::noWindow;
    // One child is enough to prove content, so no more are requested. A failed read is treated
    // like an empty window and falls through to the focus test.
    if (const auto content = window.children(1); content.ok() && !content.value().empty())
        return WindowExposure::content;
    const auto states = window.states();
    // A window without children still counts as content when it holds the focus itself.
    return states.ok() && states.value().has(AccessibleState::focused) ? WindowExposure::content
                                                                       : WindowExposure::emptyWindow;
}

// --- the accessibility thread of services that have none of their own

namespace {
class TaskThread {
public:
    TaskThread()
        : thread_([this] { run(); })
    {
    }
    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        // Notifying after the lock is released spares the woken thread from waiting for the mutex
        // at once.
        wake_.notify_one();
    }
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            // The predicate guards against spurious wake-ups and against a task that was queued
            // before the wait began.
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // Tasks run unlocked, so they may post further tasks and others can queue meanwhile. A
            // task must not throw: an exception leaving the thread function ends the process.
            lock.unlock();
            task();
            // Done before locking again because a destructor of something captured may itself call
            // post(), which would deadlock on the held mutex.
            task = nullptr; // what it holds goes on this thread
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    // Declared last so that the mutex, condition and queue exist before run() starts to use them.
    std::thread thread_;
};

// Never stopped: a task may wait on another program when the process exits.
TaskThread& sharedTaskThread()
{
    // Deliberately never deleted: run() does not return, and destroying a std::thread that is
    // still joinable terminates the program.
    static TaskThread* thread = new TaskThread;
    return *thread;
}
} // namespace

void AccessibilityService::post(std::function<void()> task)
{
    sharedTaskThread().post(std::move(task));
}

bool AccessibilityService::onAccessibilityThread() const
{
    // Code that waits for a posted task should ask this first, since waiting on the thread that
    // runs the tasks would never end. The call starts the thread if it does not exist yet.
    return sharedTaskThread().isCurrent();
}
