#pragma once

#include "context/FrontWindowCapture.h"
#include "context/UIElement.h"
#include "platform/x11/FrontApp.h"

#include <QIcon>
#include <QObject>
#include <functional>
#include <optional>

// The front application as the mode choice and the prompt see it.

// Application checks by desktop entry id (or window class).
bool isBrowser(const FrontApplication& app);
bool isFirefoxFamily(const FrontApplication& app);
bool isChromiumFamily(const FrontApplication& app); // every browser whose address bar is read
bool isNotion(const FrontApplication& app);

// Where a paste would land, as far as the desktop tells.
struct InsertionTarget {
    enum Kind {
        editableElement, // the focused element takes text
        terminal, // a terminal emulator, which takes its own paste keystroke
        noFrontWindow, // no window is active
        noAccessibilityTree, // the front application is not on the accessibility bus
        noFocusedElement, // nothing in the front window has the focus
        notEditable, // the focused element takes no text
    };
    Kind kind = noFrontWindow;
    QString application; // the front application's id, when there is one
    // Whether the text can be taken to have arrived: only then may the clipboard be
    // given back its earlier content.
    bool confirmed() const { return kind == editableElement || kind == terminal; }
    // Whether a paste can land, as far as the desktop can tell: false when there is no
    // front window, when an application that exposes its tree has nothing focused or a
    // focused element that takes no text; true for a focused editable element, for a
    // terminal (it gets its own paste keystroke), and for an application that exposes
    // no tree at all (nothing can be told there).
    bool pasteCanLand() const { return confirmed() || kind == noAccessibilityTree; }
};

// Answers questions about the application in front of the user at the moment of the
// call. Reads block until the other application answers (or its time-out ends); they
// must not run on the main thread when the front application is this program, whose
// accessibility requests are answered on the main thread: such reads give nothing.
class UITree;

class AxManager : public QObject {
    Q_OBJECT
public:
    explicit AxManager(QObject* parent = nullptr);

    // Longest search for the focused element of a live window when the focus events
    // have not told it; on the main thread the search is kept short.
    static constexpr int focusSearchBudgetMs = 1000;
    static constexpr int mainThreadFocusSearchMs = 150;
    static constexpr int mainThreadFocusSearchLimit = 500;
    // Longest time from the call to the answer of each read made off the main thread; the
    // front application read at a key press has a shorter one (the mode it picks is of
    // use only before the recording is well under way).
    static constexpr int readBudgetMs = 1000;
    static constexpr int frontApplicationBudgetMs = 300;
    // Longest walk of the front window, and of the names read without one begun.
    static constexpr int captureBudgetMs = 500;

    // The focused element's selection (possibly empty), else its text value; never the
    // text of a password field.
    std::optional<QString> selectedText();
    // The same read on the accessibility thread within readBudgetMs; done gets it on the
    // main thread unless context is gone, none when the read ran out of its budget.
    void readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done);
    UIElementPtr focusedElement();
    // What the focused element holds, read on the accessibility thread within
    // readBudgetMs; done gets it on the main thread unless context is gone (none when
    // nothing has the focus, or the read ran out of its budget). The main thread never
    // waits for it, and gets plain values, no handles of the other program.
    struct FocusedState {
        std::optional<QString> value; // none for a password field
        bool isTextInput = false;
    };
    void readFocusedElement(QObject* context, std::function<void(std::optional<FocusedState>)> done);
    // Where a paste would land now. Blocking (see above); the async form runs on the
    // accessibility thread and calls done on the main thread unless context is gone.
    InsertionTarget insertionTarget();
    void checkInsertionTarget(QObject* context, std::function<void(InsertionTarget)> done);
    // The short description of the focused element when it is a text input.
    std::optional<QString> focusedElementDescription();
    QIcon frontmostApplicationIcon();
    // The front application with, for a browser, the address of its page.
    std::optional<FrontApplication> frontmostApplicationInfo();
    // The same read on the accessibility thread within frontApplicationBudgetMs; done gets
    // it on the main thread unless context is gone, none when the read ran out of its
    // budget.
    void readFrontmostApplicationInfo(QObject* context, std::function<void(std::optional<FrontApplication>)> done);
    // frontmostApplicationInfo and, when there is a front application,
    // focusedElementDescription, read on the accessibility thread (the description from
    // the dictation's capture when one was begun) within readBudgetMs; done gets them on
    // the main thread unless context is gone, neither when the read ran out of its budget.
    using FrontApplicationDone
        = std::function<void(std::optional<FrontApplication>, std::optional<QString> focusedElementDescription)>;
    void readFrontApplication(QObject* context, FrontApplicationDone done);

    // Starts the one walk of the front window of a dictation (at the start of the
    // recording); the names below then come from it, whenever they are asked for.
    Q_INVOKABLE void beginFrontWindowCapture(int budgetMs = captureBudgetMs);
    Q_INVOKABLE void endFrontWindowCapture() { capture_.clear(); }
    FrontWindowCapture& frontWindowCapture() { return capture_; }

    // The single words of the person, place and organisation names and the user names
    // ("@name") shown in the front window, each once, in reading order; empty on any
    // failure. From the dictation's capture when one was begun, else from a capture made
    // now on the accessibility thread within captureBudgetMs; done runs on the main
    // thread unless context is gone.
    void namesFromFrontWindow(QObject* context, std::function<void(QStringList)> done);
    // The same on the calling thread (never the main thread when the front application
    // is this program).
    QStringList namesFromFrontWindowBlocking();
    // The names and user names of a captured window and of the focused field's text: from
    // what the window shows, not from its title, the application's name or text in title
    // case.
    static QStringList namesInWindow(const UITree& tree, const QString& applicationName,
                                     const std::optional<QString>& focusedText = std::nullopt);
    static QStringList personNames(const QString& text);
    static QStringList extractUsernames(const QString& text);

    // The address of the page shown in a browser window, none when it cannot be read.
    static std::optional<QString> browserURL(const FrontApplication& app, const AccessibleElement& appElement);
    // The host of an address as the address holds it; "" when it has none.
    static QString hostOf(const QString& url);

private:
    FrontWindowCapture capture_;
    // The names of a capture, and of the pages it could not read yet: those are read
    // again now, on the accessibility thread within captureBudgetMs.
    void namesOfCapture(QObject* context, const FrontWindowCapture::Result& result,
                        std::function<void(QStringList)> done);
    // The description of a focused element when it is a text input.
    static std::optional<QString> textInputDescription(const UIElementPtr& element);
    AccessibleElement applicationElement(const FrontApplication& app);
    // The focused element of the front application, null (after a log line) when there is none.
    AccessibleElement focusedRef(const FrontApplication& app);
};
