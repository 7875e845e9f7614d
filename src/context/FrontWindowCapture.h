#pragma once

#include "context/UITree.h"
#include "platform/x11/FrontApp.h"

#include <QObject>
#include <functional>
#include <memory>

// One walk of the front window per dictation: started when the recording starts (the
// window the user dictates into is the one in front then), on a thread of its own and
// within a time budget. Its tree and names serve every reader until the next start.
// Main thread only, apart from the walk itself.
class FrontWindowCapture : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::optional<FrontApplication> application; // none when no window was in front
        std::shared_ptr<UITree> tree; // null when the window could not be read
        QStringList names; // AxManager::namesInWindow of the tree
        UIElementPtr focusedElement; // read in full; null when none was found
        // The walk found a shown page whose text it could not read yet (see
        // BuildUITree::missedPageText), or a browser not yet on the accessibility bus: the
        // pages are read again when the names are asked.
        bool missedPageText = false;
        bool cut = false; // the walk ended at its budget or size limit
        qint64 elapsedMs = 0; // from the start to the walk's last request
    };

    explicit FrontWindowCapture(QObject* parent = nullptr);
    ~FrontWindowCapture() override;

    // Starts a new walk of the window in front now, on the accessibility thread; an
    // earlier one's result is dropped. The result is ready within budgetMs (and a short
    // grace): a walk that has not ended by then is not waited for, and it makes no
    // request past the budget, so that the reads queued after it are not held up.
    void start(int budgetMs = 500);
    static constexpr int budgetGraceMs = 50;
    bool hasStarted() const { return bool(state_); }
    bool isReady() const;
    // The result once the walk is over.
    std::optional<Result> resultIfReady() const;
    // done gets the result on the main thread: at once (queued) when the walk is over,
    // else when it ends. Nothing is delivered when context is gone or no walk started.
    void whenReady(QObject* context, std::function<void(const Result&)> done);
    // Drops the result (the dictation is over).
    void clear() { state_.reset(); }

    struct State;

private:
    std::shared_ptr<State> state_;
};
