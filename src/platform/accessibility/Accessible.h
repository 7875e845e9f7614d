#pragma once

#include "core/ServiceLocator.h"
#include "platform/accessibility/AccessibleTypes.h"

#include <QDeadlineTimer>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AccessibleNode;
class AccessibleElement;
using AccessibleList = std::vector<AccessibleElement>;
struct AccessibleSubtree;

// What a read of a whole subtree at once reads.
struct SubtreeRequest {
    QStringList leafRoles; // elements of these roles are read, their descendants not
    int maxCount = 20000; // most elements read
    int maxChildren = 1000; // most children read of one element
    QDeadlineTimer deadline{QDeadlineTimer::Forever}; // ends the read with what it has
};

// Bounds the requests the calling thread makes while it lives: none waits past the
// deadline, and once it has passed each fails at once with AtspiError::timedOut, without
// asking. Scopes nest; the earliest deadline holds. A read with a budget runs inside one,
// so that the budget bounds its work and not only the wait for its answer.
class AccessibilityDeadline {
public:
    explicit AccessibilityDeadline(QDeadlineTimer deadline);
    ~AccessibilityDeadline();
    AccessibilityDeadline(const AccessibilityDeadline&) = delete;
    AccessibilityDeadline& operator=(const AccessibilityDeadline&) = delete;

    // The deadline of the innermost scope of the calling thread; Forever outside any.
    static QDeadlineTimer current();
    static bool hasExpired() { return current().hasExpired(); }
    // A request's time-out, cut to what is left of the deadline (at least 1 ms).
    static int boundedTimeout(int milliseconds);

private:
    QDeadlineTimer previous_;
};

// Handle of one element of an application's interface (application, window, control).
// Two handles are equal when they name the same element. Every question is one request
// to the application that owns the element and may block until it answers or its
// time-out ends; a null handle answers every question with AtspiError::defunct.
class AccessibleElement {
public:
    AccessibleElement() = default;
    explicit AccessibleElement(std::shared_ptr<AccessibleNode> node)
        : node_(std::move(node))
    {
    }
    bool isNull() const { return !node_; }
    explicit operator bool() const { return bool(node_); }
    AccessibleNode* node() const { return node_.get(); }

    AtspiResult<RoleName> role() const;
    AtspiResult<QString> name() const;
    AtspiResult<QString> description() const;
    AtspiResult<QString> localizedRoleName() const;
    AtspiResult<QString> accessibleId() const;
    AtspiResult<QString> objectAttribute(const QString& key) const;
    AtspiResult<StateSet> states() const;
    AtspiResult<QRectF> extents() const;
    AtspiResult<AccessibleList> children(int maxCount = 10000) const;
    AtspiResult<AccessibleElement> parent() const;
    AtspiResult<QString> text() const;
    AtspiResult<qint64> characterCount() const;
    AtspiResult<TextRange> selection() const;
    AtspiResult<QString> textInRange(TextRange range) const;
    AtspiResult<QString> documentUrl() const;
    AtspiResult<QStringList> actions() const;
    AtspiResult<AccessibleElement> elementAt(QPointF point) const;
    AtspiResult<AccessibleList> matches(const MatchRule& rule) const;
    AtspiResult<qint64> processId() const;
    // The element and its descendants with their roles, texts, states and extents, read
    // at once; unsupported where the backend can only answer element by element.
    AtspiResult<AccessibleSubtree> subtree(const SubtreeRequest& request) const;
    // Time-out of the requests made through this element (0: the default).
    void setTimeout(int milliseconds) const;

    friend bool operator==(const AccessibleElement& a, const AccessibleElement& b);
    size_t hashValue() const;
    QString debugText() const;

private:
    std::shared_ptr<AccessibleNode> node_;
};

struct AccessibleElementHash {
    size_t operator()(const AccessibleElement& e) const { return e.hashValue(); }
};

// One element of a subtree read at once: its handle (for later questions) and what it
// answered then.
struct AccessibleSnapshot {
    AccessibleElement element;
    int parent = -1; // index of the parent in the subtree; -1 for its root
    RoleName role;
    StateSet states;
    std::optional<QRectF> extents; // none: unreadable
    std::optional<QString> name, description, accessibleId, placeholder;
    std::optional<QStringList> actions;
    // The text interface's text, read for elements that show a text value (never for
    // passwords); textError says why there is none.
    std::optional<QString> text;
    AtspiError textError = AtspiError::unsupported;
};

// A subtree read at once, one depth after another: every parent before its children, the
// children of one parent in their order, and within a depth the children of its parents
// taken in turn (see childrenInTurn).
struct AccessibleSubtree {
    std::vector<AccessibleSnapshot> elements;
    bool cut = false; // the read ended at its deadline or size limit
};

// The order in which the children of several parents are read, as (parent's slot, child's
// index) for parents with the given numbers of children: the first child of every parent,
// then the second of every one, and so on. A read cut short then has some of every part.
std::vector<std::pair<size_t, int>> childrenInTurn(const std::vector<int>& childCounts);

// One element as an accessibility backend sees it. Implementations must be callable
// from any thread.
class AccessibleNode {
public:
    virtual ~AccessibleNode() = default;

    // The role in the code's names; also for elements AT-SPI has no role for ("AXUnknown").
    virtual AtspiResult<RoleName> role() = 0;
    virtual AtspiResult<QString> name() = 0;
    virtual AtspiResult<QString> description() = 0;
    virtual AtspiResult<QString> localizedRoleName() = 0;
    // noValue when empty.
    virtual AtspiResult<QString> accessibleId() = 0;
    // One object attribute ("placeholder-text", "xml-roles"); noValue when absent.
    virtual AtspiResult<QString> objectAttribute(const QString& key) = 0;
    virtual AtspiResult<StateSet> states() = 0;
    // Global screen coordinates, origin at the top left.
    virtual AtspiResult<QRectF> extents() = 0;
    virtual AtspiResult<AccessibleList> children(int maxCount) = 0;
    // noValue at the top (below the desktop).
    virtual AtspiResult<AccessibleElement> parent() = 0;
    // The text interface; unsupported without one, and for password entries.
    virtual AtspiResult<QString> text() = 0;
    virtual AtspiResult<qint64> characterCount() = 0;
    // The first selection; an empty range at the caret when nothing is selected.
    virtual AtspiResult<TextRange> selection() = 0;
    virtual AtspiResult<QString> textInRange(TextRange range) = 0;
    // The address of a document (a browser's page); noValue when it has none.
    virtual AtspiResult<QString> documentUrl() = 0;
    virtual AtspiResult<QStringList> actions() = 0;
    // The deepest element at a global point, for an application or window element.
    virtual AtspiResult<AccessibleElement> elementAt(QPointF point) = 0;
    // The descendants that match, in tree order.
    virtual AtspiResult<AccessibleList> matches(const MatchRule& rule) = 0;
    virtual AtspiResult<qint64> processId() = 0;
    virtual AtspiResult<AccessibleSubtree> subtree(const SubtreeRequest& request)
    {
        Q_UNUSED(request);
        return AtspiError::unsupported;
    }
    virtual void setTimeout(int milliseconds) = 0;

    virtual bool isSameElement(const AccessibleNode& other) const = 0;
    virtual size_t hashValue() const = 0;
    virtual QString debugText() const = 0;
};

// Where handles come from: application elements and the accessibility switch.
// current() gives the process-wide service (AT-SPI unless a test installed another).
class AccessibilityService : public ServiceLocator<AccessibilityService> {
public:
    virtual ~AccessibilityService() = default;
    // The element of the application with this process id; a null handle when the
    // application is not on the accessibility bus.
    virtual AccessibleElement applicationElement(qint64 pid) = 0;
    // Whether assistive technologies are switched on for the session.
    virtual bool isEnabled() = 0;
    // Switches them on (the session's accessibility bus); true on success.
    virtual bool setEnabled(bool enabled) = 0;
    // Whether the session says a screen reader runs: Qt-, Chromium- and Electron-based
    // programs expose their trees only then (or when asked by their own switches).
    virtual bool isScreenReaderEnabled() = 0;
    virtual bool setScreenReaderEnabled(bool enabled) = 0;
    // Asks the desktop's toolkit setting for assistive technologies to be on (GNOME's
    // org.gnome.desktop.interface toolkit-accessibility), where the desktop has one.
    virtual void enableToolkitAccessibility() = 0;
    // What the application with this process id shows on the bus now, asked from the
    // calling thread past the requests of the accessibility thread, which never wait for
    // it; no question waits past the deadline (an unanswered one counts as nothing shown).
    // By default through the application's elements.
    virtual WindowExposure exposureOf(qint64 pid, QDeadlineTimer deadline);

    // The element of the application with this process id that has the keyboard focus,
    // as the bus's focus events (or an earlier noteFocusedElement) told, checked to still
    // have it; null when none is known. Never walks the tree.
    virtual AccessibleElement focusedElement(qint64 pid)
    {
        Q_UNUSED(pid);
        return {};
    }
    // Where a walk found the focus of an application, for the next focusedElement.
    virtual void noteFocusedElement(qint64 pid, const AccessibleElement& element)
    {
        Q_UNUSED(pid);
        Q_UNUSED(element);
    }

    // Runs task on the accessibility thread, one task after the other in the order
    // posted. The requests of a dictation are made there, never on the main thread, which
    // must stay free to serve the clipboard a paste asks for. By default a thread of the
    // process shared by every service; AT-SPI uses the thread that follows its focus events.
    virtual void post(std::function<void()> task);
    // Whether the caller is on that thread.
    virtual bool onAccessibilityThread() const;

private:
    friend ServiceLocator<AccessibilityService>;
    static AccessibilityService& standard(); // AT-SPI, defined beside it
};
