#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// The insertion step: the text onto the clipboard, then typed or pasted as the plan's
// paste settings say, and what shows that it landed. The paste is seen to land when the
// focused field's value changed after it (read again and again within the landing window,
// an answer that comes late included, and a field found only once the program shows its
// window again), or when its keystroke went to a terminal. The user's clipboard comes back
// after the delay once the text landed or a focused editable element took it; where
// nothing can tell within the first second (a program without a tree, answers that do not
// come), it comes back too, and the result stays in the history and in the window until
// a later read sees it land. Only where the desktop tells that the text could land nowhere
// does the result stay on the clipboard. A result the clipboard refuses is neither typed
// nor pasted, and the clipboard is left as it was.
class InsertStep : public QObject {
    Q_OBJECT
public:
    struct Check {
        // Reads the focused field (off the main thread; done runs on the main thread). None:
        // the paste is not watched.
        ContextPort* context = nullptr;
        // The field's value before the paste; none when it could not be read in time (the
        // paste is then seen to land once the field shows the text).
        std::optional<FocusedElement> before;
        // The paste was seen to land.
        std::function<void()> landed;
        // The desktop tells the text could land nowhere: it stays on the clipboard.
        std::function<void()> leftOnClipboard;
    };

    // Ticks (100 ms apart) of the check that the field's value changed after which the
    // clipboard is decided on, and the landing window: the longest watch of the field and
    // wait for what tells where the text went, counted from the paste.
    static constexpr int fieldCheckTickLimit = 10;
    static constexpr int landingBudgetMs = 3000;

    // False when the clipboard refused the text. The step lives on as a child of owner
    // (which outlives the dictation) for as long as it watches and the restore waits.
    static bool run(InsertionPort& insertion, const PasteSettings& paste, const QString& text, QObject* owner,
                    Check check);

private:
    InsertStep(InsertionPort& insertion, const PasteSettings& paste, const QString& text, QObject* owner, Check check);
    void start(bool sent);
    void checkField();
    void fieldRead(const std::optional<FocusedElement>& element);
    void targetTold(InsertionPort::Target target);
    void seenToLand(bool terminal);
    // Decides on the clipboard once every sign is in or the budget is spent.
    void settle();
    void budgetSpent();
    void restoreAfterDelay();
    void finishIfIdle();

    InsertionPort& insertion_;
    PasteSettings paste_;
    QString text_;
    Check check_;
    QTimer fieldTimer_;
    int ticks_ = 0;
    bool readPending_ = false;
    bool watchingField_ = false;
    bool waitingForTarget_ = false;
    std::optional<InsertionPort::Target> target_;
    bool sent_ = false;
    bool budgetSpent_ = false;
    bool decided_ = false; // the clipboard is decided on: every sign is in, or the budget is spent
    bool seen_ = false; // the paste was seen to land
    bool restoreToCome_ = false; // the user's clipboard is still to be put back
    bool restoreScheduled_ = false;
    QElapsedTimer clock_; // since the paste
};
