#pragma once

#include "context/BuildUITree.h"

#include <QObject>
#include <atomic>
#include <functional>

// The trees of one capture: the front window's (desktops here have no global menu bar
// and no dock whose trees would be captured beside it).
struct UITrees {
    std::shared_ptr<UITree> frontmostWindowUiTree;

    QList<std::shared_ptr<UITree>> allTrees() const;
    QList<UIElementPtr> query(const QString& text, bool skipDeduplication) const;
    std::optional<std::pair<UIElementPtr, std::shared_ptr<UITree>>> elementAtPoint(double x, double y) const;
    std::optional<QRectF> clippedFrame(const UIElement& e) const;
};

// Captures the front window's tree off the main thread (also when the front application
// is this program: its accessibility requests are answered on the main thread, which
// therefore must keep running).
class BuildUITrees {
public:
    BuildUITrees(FrontApplication frontmostApp, UIElementPtr frontmostWindow, bool fetchSearchAttributes);

    using Result = std::optional<UITrees>; // none when cancelled
    // Runs the capture on a background thread; done gets the result on the main thread.
    // Nothing is delivered when context is gone.
    void build(QObject* context, std::function<void(Result)> done);
    // The capture on the calling thread (never the main thread of this program).
    Result buildBlocking();
    // Cancels a capture that has not begun its walk.
    void cancel() { cancelled_->store(true); }
    // Ends the walk at this time with what it has read.
    void setDeadline(QDeadlineTimer deadline) { deadline_ = deadline; }
    // Whether the last walk stopped before it had read the whole window.
    bool wasCut() const { return cut_; }
    // See BuildUITree::missedPageText.
    bool missedPageText() const { return missedPageText_; }

    bool isTargetSelf() const { return isTargetSelf_; }
    // See BuildUITree::setReadInBulk.
    void setReadInBulk(bool inBulk) { readInBulk_ = inBulk; }

private:
    FrontApplication frontmostApp_;
    UIElementPtr frontmostWindow_;
    bool isTargetSelf_;
    bool fetchSearchAttributes_;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    bool cut_ = false;
    bool missedPageText_ = false;
    bool readInBulk_ = true;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};
