/*
 * Gathers the names shown in the front window, either on the calling thread from a tree built on
 * the spot, or by callback from a FrontWindowCapture. A request made after beginFrontWindowCapture
 * draws on the shared capture_; one made without it gets a temporary capture of its own.
 */
#include "core/Logging.h"
#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"

#include <QCoreApplication>
#include <QPointer>

QStringList AxManager::namesFromFrontWindowBlocking()
{
    const auto app = FrontAppProvider::current().frontmostApplication();
    if (!app) {
        qCWarning(lcContext).noquote() << "Failed to get frontmost application";
        return {};
    }
    const AccessibleElement appElement = AccessibilityService::current().applicationElement(app->pid);
    const AccessibleElement windowRef = elements::activeWindow(appElement);
    const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
    if (!window) {
        qCWarning(lcContext).noquote() << "Failed to get frontmost window";
        return {};
    }
    const auto trees = BuildUITrees(*app, window, true).buildBlocking();
    if (!trees || !trees->frontmostWindowUiTree) {
        qCWarning(lcContext).noquote() << "Couldnt find frontmost window UI tree";
        return {};
    }
    // No focused text is passed, so the names come from the window's tree alone.
    return namesInWindow(*trees->frontmostWindowUiTree, app->name);
}

void AxManager::beginFrontWindowCapture(int budgetMs)
{
    capture_.start(budgetMs);
}

void AxManager::namesFromFrontWindow(QObject* context, std::function<void(QStringList)> done)
{
    // The answer may come after this manager is destroyed; done is then not called.
    QPointer<AxManager> self(this);
    if (capture_.hasStarted()) {
        capture_.whenReady(context, [self, context, done](const FrontWindowCapture::Result& result) {
            if (self)
                self->namesOfCapture(context, result, done);
        });
        return;
    }
    // No dictation's capture (a file's transcription): a capture of its own, on the
    // accessibility thread within the same budget.
    auto* capture = new FrontWindowCapture(this);
    capture->start(captureBudgetMs);
    QPointer<QObject> target(context);
    // The capture is its own context here, so that the callback still reaches deleteLater when the
    // caller's context is gone; target alone then holds back done, as it does for a null context.
    capture->whenReady(capture,
                       [self, capture, target, done = std::move(done)](const FrontWindowCapture::Result& result) {
                           // Its walk was just now: the pages are not read again.
                           if (self && target)
                               done(result.names);
                           // Deferred, because the capture's own callback is still running.
                           capture->deleteLater();
                       });
}
