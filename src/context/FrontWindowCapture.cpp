#include "context/FrontWindowCapture.h"

#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <thread>

struct FrontWindowCapture::State {
    QMutex mutex;
    bool ready = false;
    Result result;
    QList<std::pair<QPointer<QObject>, std::function<void(const Result&)>>> waiting;
};

FrontWindowCapture::FrontWindowCapture(QObject* parent)
    : QObject(parent)
{
}
FrontWindowCapture::~FrontWindowCapture() = default;

namespace {
FrontWindowCapture::Result walkFrontWindow(std::optional<FrontApplication> application, QDeadlineTimer deadline)
{
    QElapsedTimer timer;
    timer.start();
    FrontWindowCapture::Result result;
    result.application = std::move(application);
    if (!result.application)
        return result;
    const AccessibleElement appElement = AccessibilityService::shared().applicationElement(result.application->pid);
    const AccessibleElement windowRef = elements::activeWindow(appElement);
    const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
    if (window) {
        BuildUITrees capture(*result.application, window, true);
        capture.setDeadline(deadline);
        if (const auto trees = capture.buildBlocking(); trees && trees->frontmostWindowUiTree) {
            result.tree = trees->frontmostWindowUiTree;
            result.cut = capture.wasCut();
            result.names = AxManager::namesInWindow(*result.tree, result.application->name);
            for (const auto& e : result.tree->allElements())
                if (e->focused && e != result.tree->root()) {
                    result.focusedElement = UIElement::createFull(e->ref);
                    break;
                }
        }
        // The focus, when the walk did not reach it: as the focus events told, else
        // searched within what is left of the budget.
        AccessibilityService& service = AccessibilityService::shared();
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
    }
    result.elapsedMs = timer.elapsed();
    qCDebug(lcContext).noquote() << QStringLiteral("Front window capture took %1ms, %2 elements%3")
                                        .arg(result.elapsedMs)
                                        .arg(result.tree ? result.tree->count() : 0)
                                        .arg(result.cut ? QStringLiteral(" (cut short)") : QString());
    return result;
}
} // namespace

void FrontWindowCapture::start(int budgetMs)
{
    auto state = std::make_shared<State>();
    state_ = state;
    // The application in front now; the walk never runs on the main thread (this
    // program's own window answers there).
    auto application = FrontAppProvider::shared().frontmostApplication();
    const QDeadlineTimer deadline(budgetMs);
    std::thread([state, application, deadline] {
        Result result = walkFrontWindow(application, deadline);
        QMutexLocker lock(&state->mutex);
        state->result = std::move(result);
        state->ready = true;
        const auto waiting = std::exchange(state->waiting, {});
        lock.unlock();
        for (const auto& [context, done] : waiting)
            QMetaObject::invokeMethod(
                qApp,
                [state, context, done] {
                    if (context)
                        done(state->result);
                },
                Qt::QueuedConnection);
    }).detach();
}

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
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(
        qApp,
        [state, target, done] {
            if (target)
                done(state->result);
        },
        Qt::QueuedConnection);
}
