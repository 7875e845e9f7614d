#include "context/BuildUITrees.h"

#include "core/Logging.h"
#include "context/AxManager.h"
#include "context/CGWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <future>
#include <thread>

QList<std::shared_ptr<UITree>> UITrees::allTrees() const
{
    QList<std::shared_ptr<UITree>> out;
    if (menubarUiTree)
        out << menubarUiTree;
    out << menubarExtraUiTrees;
    if (frontmostWindowUiTree)
        out << frontmostWindowUiTree;
    if (dockUiTree)
        out << dockUiTree;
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

std::optional<CGRect> UITrees::clippedFrame(const UIElement& e) const
{
    for (const auto& tree : allTrees())
        if (auto r = tree->clippedFrame(e))
            return r;
    return std::nullopt;
}

BuildUITrees::BuildUITrees(FrontApplication frontmostApp, UIElementPtr frontmostWindow, FrontApplication menubarApp,
                           std::shared_ptr<UITree> dockUiTree, bool fetchSearchAttributes)
    : frontmostApp_(std::move(frontmostApp)), frontmostWindow_(std::move(frontmostWindow)),
      menubarApp_(std::move(menubarApp)), dockUiTree_(std::move(dockUiTree)),
      isTargetSelf_(frontmostApp_.pid == QCoreApplication::applicationPid()),
      fetchSearchAttributes_(fetchSearchAttributes)
{
}

namespace {
// Marks a walk's duration in the debug log.
class Interval {
public:
    explicit Interval(const char* name) : name_(name) { timer_.start(); }
    ~Interval() { qCDebug(lcContext).noquote() << QString::fromLatin1(name_) + QStringLiteral(" took: %1ms").arg(timer_.elapsed()); }

private:
    const char* name_;
    QElapsedTimer timer_;
};
} // namespace

std::shared_ptr<UITree> BuildUITrees::fetchFrontmostWindowUiTree()
{
    if (cancelled_->load())
        return nullptr;
    Interval interval("Fetch Frontmost Window UITree");
    BuildUITree walker(fetchSearchAttributes_, isBrowser(frontmostApp_));
    return walker.fetchWindowUiTree(frontmostWindow_, frontmostApp_);
}

std::optional<std::pair<std::shared_ptr<UITree>, QList<std::shared_ptr<UITree>>>> BuildUITrees::fetchMenubarUiTrees()
{
    using Answer = std::pair<std::shared_ptr<UITree>, QList<std::shared_ptr<UITree>>>;
    const AXUIElement appElement = AccessibilityService::shared().applicationElement(menubarApp_.pid);
    const auto menubar = ax::attribute<AXUIElement>(appElement, AXName::menuBar);
    if (!menubar)
        return Answer{};
    const auto menubarElement = UIElement::createFull(*menubar);
    if (!menubarElement)
        return Answer{};
    bool shown = false;
    for (const auto& w : CGWindow::onScreenWindows())
        shown = shown || (CGWindow::isMenubar(w) && w.frame == menubarElement->frame());
    if (!shown)
        return Answer{};
    if (cancelled_->load())
        return std::nullopt;
    std::shared_ptr<UITree> tree;
    {
        Interval interval("Fetch Menubar UITree");
        tree = BuildUITree(fetchSearchAttributes_, false).fetchMenubarUiTree(appElement);
    }
    if (cancelled_->load())
        return std::nullopt;
    if (!tree)
        return Answer{};
    Interval interval("Fetch Menubar Extra UITree");
    return Answer{tree, BuildUITree(fetchSearchAttributes_, false).fetchMenubarExtraUiTrees(tree->root())};
}

BuildUITrees::Result BuildUITrees::buildBlocking()
{
    auto menubar = std::async(std::launch::async, [this] { return fetchMenubarUiTrees(); });
    auto window = fetchFrontmostWindowUiTree();
    if (!window) {
        cancelled_->store(true);
        menubar.wait();
        return std::nullopt;
    }
    auto bars = menubar.get();
    if (!bars)
        return std::nullopt;
    return UITrees{window, bars->first, bars->second, dockUiTree_};
}

void BuildUITrees::build(QObject* context, std::function<void(Result)> done)
{
    QPointer<QObject> target(context);
    auto self = std::make_shared<BuildUITrees>(*this);
    self->cancelled_ = cancelled_; // cancel() on this object reaches the copy
    std::thread([self, target, done = std::move(done)] {
        Result result = self->buildBlocking();
        QMetaObject::invokeMethod(qApp, [target, done, result] {
            if (target)
                done(result);
        }, Qt::QueuedConnection);
    }).detach();
}
