#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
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

    // What is known of where the text went.
    enum class Landing {
        watching, // within the landing window; the clipboard is not decided on yet
        decided, // the clipboard is decided on; the field is watched on within the window
        landed, // the paste was seen to land
        unseen, // the landing window is over without a sign that it landed
    };
    // The user's clipboard, saved before the text went onto it.
    enum class Restore {
        none, // nothing to put back: not asked for, put back, taken over, or the result stays
        toCome, // put back once the landing is decided on
        scheduled, // put back once the delay is over
    };

private:
    friend class InsertSteps;
    InsertStep(InsertionPort& insertion, const PasteSettings& paste, const QString& text, QObject* owner, Check check);
    void start(bool sent);
    void checkField();
    void fieldRead(const std::optional<FocusedElement>& element);
    void targetTold(InsertionPort::Target target);
    void seenToLand(bool terminal);
    // Decides on the clipboard once every sign is in.
    void settle();
    void decide(Landing landing);
    void budgetSpent();
    void restoreAfterDelay();
    // A later insertion puts the user's clipboard back instead.
    void giveUpRestore();
    void finishIfIdle();
    bool watchOver() const { return landing_ == Landing::landed || landing_ == Landing::unseen; }
    bool watchesField() const { return check_.context != nullptr; }

    InsertionPort& insertion_;
    PasteSettings paste_;
    QString text_;
    Check check_;
    QTimer fieldTimer_;
    int ticks_ = 0;
    bool readPending_ = false; // one read of the field at a time
    bool sent_ = false; // typed or pasted, not only put onto the clipboard
    std::optional<InsertionPort::Target> target_;
    Landing landing_ = Landing::watching;
    Restore restore_ = Restore::none;
    QElapsedTimer clock_; // since the paste
};

// The insertions of one dictation controller. Each step lives on as a child of this for as
// long as it watches and its restore waits; a second insertion before an earlier one's
// restore takes that restore over, since the clipboard then holds the first result.
class InsertSteps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the clipboard refused the text.
    bool run(InsertionPort& insertion, const PasteSettings& paste, const QString& text, InsertStep::Check check);

private:
    QPointer<InsertStep> restoreToCome_;
};
