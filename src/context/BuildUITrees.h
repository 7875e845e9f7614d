#pragma once

#include "context/BuildUITree.h"

#include <QObject>
#include <atomic>
#include <functional>

// The trees of one capture.
struct UITrees {
    std::shared_ptr<UITree> frontmostWindowUiTree;
    std::shared_ptr<UITree> menubarUiTree;
    QList<std::shared_ptr<UITree>> menubarExtraUiTrees;
    std::shared_ptr<UITree> dockUiTree;

    // Menu bar, its extras, the front window, the Dock; absent ones left out.
    QList<std::shared_ptr<UITree>> allTrees() const;
    QList<UIElementPtr> query(const QString& text, bool skipDeduplication) const;
    std::optional<std::pair<UIElementPtr, std::shared_ptr<UITree>>> elementAtPoint(double x, double y) const;
    std::optional<CGRect> clippedFrame(const UIElement& e) const;
};

// Captures the front window's tree and the menu bar's trees at the same time, off the
// main thread (also when the front application is this program: its accessibility
// requests are answered on the main thread, which therefore must keep running).
class BuildUITrees {
public:
    BuildUITrees(FrontApplication frontmostApp, UIElementPtr frontmostWindow, FrontApplication menubarApp,
                 std::shared_ptr<UITree> dockUiTree, bool fetchSearchAttributes);

    using Result = std::optional<UITrees>; // none when cancelled
    // Runs the capture on background threads; done gets the result on the main thread.
    // Nothing is delivered when context is gone.
    void build(QObject* context, std::function<void(Result)> done);
    // The capture on the calling thread (never the main thread of this program).
    Result buildBlocking();
    // Cancels a capture that has not begun its walks.
    void cancel() { cancelled_->store(true); }

    bool isTargetSelf() const { return isTargetSelf_; }

private:
    std::shared_ptr<UITree> fetchFrontmostWindowUiTree();
    std::optional<std::pair<std::shared_ptr<UITree>, QList<std::shared_ptr<UITree>>>> fetchMenubarUiTrees();

    FrontApplication frontmostApp_;
    UIElementPtr frontmostWindow_;
    FrontApplication menubarApp_;
    std::shared_ptr<UITree> dockUiTree_;
    bool isTargetSelf_;
    bool fetchSearchAttributes_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};
