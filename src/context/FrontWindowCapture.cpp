#include "context/FrontWindowCapture.h"

#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <algorithm>

struct FrontWindowCapture::State {
    QMutex mutex;
    bool ready = false;
    Result result;
    QList<std::pair<QPointer<QObject>, std::function<void(const Result&)>>> waiting;
    bool settled()
    {
        QMutexLocker lock(&mutex);
        return ready;
    }
};

FrontWindowCapture::FrontWindowCapture(QObject* parent)
    : QObject(parent)
{
}
FrontWindowCapture::~FrontWindowCapture() = default;

namespace {

// started: since the capture's start (the walk may begin later).
FrontWindowCapture::Result walkFrontWindow(std::optional<FrontApplication> application, QDeadlineTimer deadline,
                                           QElapsedTimer started)
{
    FrontWindowCapture::Result result;
    result.application = std::move(application);
    if (!result.application)
        return result;
    // The budget bounds the work, not only each wait: no request waits past the deadline
    // and none is made after it (a program met for the first time can take seconds per
    // request), so that the reads queued behind the walk keep their own budgets.
    const AccessibilityDeadline bounded(deadline);
    const AccessibleElement appElement = AccessibilityService::current().applicationElement(result.application->pid);
    const AccessibleElement windowRef = elements::activeWindow(appElement);
    const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
    if (window) {
        BuildUITrees capture(*result.application, window, true);
        capture.setDeadline(deadline);
        if (const auto trees = capture.buildBlocking(); trees && trees->frontmostWindowUiTree) {
            result.tree = trees->frontmostWindowUiTree;
            result.cut = capture.wasCut();
            result.missedPageText = capture.missedPageText();
            for (const auto& e : result.tree->allElements())
                if (e->focused && e != result.tree->root()) {
                    result.focusedElement = UIElement::createFull(e->ref);
                    break;
                }
        }
        // The focus, when the walk did not reach it: as the focus events told, else
        // searched within what is left of the budget.
        AccessibilityService& service = AccessibilityService::current();
        if (!result.focusedElement) {
            AccessibleElement focused = service.focusedElement(result.application->pid);
            if (!focused)
                focused = elements::focusedDescendant(windowRef, 20000, deadline);
            if (focused)
                result.focusedElement = UIElement::createFull(focused);
        }
        if (result.focusedElement)
            service.noteFocusedElement(result.application->pid, result.focusedElement->ref);
        if (result.focusedElement && result.focusedElement->isPassword())
            result.focusedElement->value.reset();
        result.elapsedMs = started.elapsed(); // the last request
        if (result.tree)
            result.names
                = AxManager::namesInWindow(*result.tree, result.application->name,
                                           result.focusedElement ? result.focusedElement->value : std::nullopt);
    }
    // A browser whose window could not be read (just started, it may show the window
    // before it joins the bus; or it answered past the budget): its pages are read when
    // the names are asked.
    if (!result.tree && isBrowser(*result.application))
        result.missedPageText = true;
    // Requests refused at the deadline leave a walk that ran out of its budget.
    result.cut = result.cut || deadline.hasExpired();
    if (!result.elapsedMs)
        result.elapsedMs = started.elapsed();
    qCDebug(lcContext).noquote() << QStringLiteral("Front window capture took %1ms, %2 elements%3")
                                        .arg(result.elapsedMs)
                                        .arg(result.tree ? result.tree->count() : 0)
                                        .arg(result.cut ? QStringLiteral(" (cut short)") : QString());
    return result;
}
} // namespace

namespace {
// Makes result the capture's answer unless it has one already, and hands it to those who
// wait for it.
void settle(const std::shared_ptr<FrontWindowCapture::State>& state, FrontWindowCapture::Result result);

// Hands the answer to one reader on the main thread, unless its context is gone by then.
void deliver(const std::shared_ptr<FrontWindowCapture::State>& state, const QPointer<QObject>& context,
             const std::function<void(const FrontWindowCapture::Result&)>& done)
{
    QMetaObject::invokeMethod(
        qApp,
        [state, context, done] {
            if (context)
                done(state->result);
        },
        Qt::QueuedConnection);
}
} // namespace

void FrontWindowCapture::start(int budgetMs)
{
    auto state = std::make_shared<State>();
    state_ = state;
    // The application in front now; the walk runs on the accessibility thread, never on
    // the main thread (this program's own window answers there).
    auto application = FrontAppProvider::current().frontmostApplication();
    const QDeadlineTimer deadline(budgetMs);
    QElapsedTimer started;
    started.start();
    AccessibilityService::current().post([state, application, deadline, started] {
        if (state->settled())
            return; // the budget was spent before the walk could begin
        settle(state, walkFrontWindow(application, deadline, started));
    });
    // The budget holds: a walk still waiting on the program by then gives the context
    // nothing more than what the walk answered so far (here: the application alone).
    QTimer::singleShot(budgetMs + budgetGraceMs, this, [state, application] {
        if (state->settled())
            return;
        qCInfo(lcContext).noquote() << "The front window's capture ran past its budget; the context goes without it";
        Result partial;
        partial.application = application;
        partial.cut = true;
        // A browser's pages are read when the names are asked.
        partial.missedPageText = application && isBrowser(*application);
        settle(state, std::move(partial));
    });
}

namespace {
void settle(const std::shared_ptr<FrontWindowCapture::State>& state, FrontWindowCapture::Result result)
{
    QMutexLocker lock(&state->mutex);
    if (state->ready)
        return;
    state->result = std::move(result);
    state->ready = true;
    const auto waiting = std::exchange(state->waiting, {});
    lock.unlock();
    for (const auto& [context, done] : waiting)
        deliver(state, context, done);
}
} // namespace

bool FrontWindowCapture::isReady() const
{
    if (!state_)
        return false;
    QMutexLocker lock(&state_->mutex);
    return state_->ready;
}

std::optional<FrontWindowCapture::Result> FrontWindowCapture::resultIfReady() const
{
    if (!state_)
        return std::nullopt;
    QMutexLocker lock(&state_->mutex);
    if (!state_->ready)
        return std::nullopt;
    return state_->result;
}

void FrontWindowCapture::whenReady(QObject* context, std::function<void(const Result&)> done)
{
    const auto state = state_;
    if (!state)
        return;
    QMutexLocker lock(&state->mutex);
    if (!state->ready) {
        state->waiting.append({QPointer<QObject>(context), std::move(done)});
        return;
    }
    lock.unlock();
    deliver(state, QPointer<QObject>(context), done);
}
