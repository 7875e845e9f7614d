/*
 * Captures the front window's tree, directly or on a detached thread, and answers lookups over the
 * result. buildBlocking hands the deadline and the bulk setting to a fresh walker, runs it and
 * keeps its flags for the getters. build runs the same call on a copy of the object, so both
 * settings must be made before it; afterwards cancel still reaches the copy through the shared
 * flag.
 */
#include "context/BuildUITrees.h"

#include "context/AxManager.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <thread>

QList<std::shared_ptr<UITree>> UITrees::allTrees() const
{
    // A null tree is left out, so the lookups below can use each entry unchecked.
    QList<std::shared_ptr<UITree>> out;
    if (frontmostWindowUiTree)
        out << frontmostWindowUiTree;
    return out;
}

QList<UIElementPtr> UITrees::query(const QString& text, bool skipDeduplication) const
{
    QList<UIElementPtr> out;
    for (const auto& tree : allTrees())
        out << tree->searchElements(text, skipDeduplication);
    return out;
}

std::optional<std::pair<UIElementPtr, std::shared_ptr<UITree>>> UITrees::elementAtPoint(double x, double y) const
{
    for (const auto& tree : allTrees())
        if (auto e = tree->elementAtPoint(x, y))
            return std::pair{e, tree};
    return std::nullopt;
}

std::optional<QRectF> UITrees::clippedFrame(const UIElement& e) const
{
    for (const auto& tree : allTrees())
        if (auto r = tree->clippedFrame(e))
            return r;
    return std::nullopt;
}

// isTargetSelf_ reads the member, since the parameter has been moved from by then; frontmostApp_
// must stay declared before it.
BuildUITrees::BuildUITrees(FrontApplication frontmostApp, UIElementPtr frontmostWindow, bool fetchSearchAttributes)
    : frontmostApp_(std::move(frontmostApp))
    , frontmostWindow_(std::move(frontmostWindow))
    , isTargetSelf_(frontmostApp_.pid == QCoreApplication::applicationPid())
    , fetchSearchAttributes_(fetchSearchAttributes)
{
}

BuildUITrees::Result BuildUITrees::buildBlocking()
{
    // The flag is looked at once, here: a cancel during the walk does not stop it.
    if (cancelled_->load() || !frontmostWindow_)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    BuildUITree walker(fetchSearchAttributes_, isBrowser(frontmostApp_));
    walker.setDeadline(deadline_);
    walker.setReadInBulk(readInBulk_);
    auto window = walker.fetchWindowUiTree(frontmostWindow_, frontmostApp_);
    cut_ = walker.wasCut();
    missedPageText_ = walker.missedPageText();
    qCDebug(lcContext).noquote() << QStringLiteral("Fetch Frontmost Window UITree took: %1ms").arg(timer.elapsed());
    if (!window)
        return std::nullopt;
    return UITrees{window};
}

void BuildUITrees::build(QObject* context, std::function<void(Result)> done)
{
    QPointer<QObject> target(context);
    auto self = std::make_shared<BuildUITrees>(*this);
    self->cancelled_ = cancelled_; // cancel() on this object reaches the copy
    std::thread([self, target, done = std::move(done)] {
        Result result = self->buildBlocking();
        QMetaObject::invokeMethod(
            qApp,
            [target, done, result] {
                // The check and the call share one event on the application's thread, so a context
                // living there cannot vanish between them.
                if (target)
                    done(result);
            },
            Qt::QueuedConnection);
    }).detach();
}
