#pragma once

#include "core/Result.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// A range of characters of an element's text.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    qint64 end() const { return location + length; }
    bool isEmpty() const { return length <= 0; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Why an accessibility request gave no answer.
enum class AtspiError {
    failed, // any other failure of the request
    defunct, // the element or its application is gone
    timedOut, // the application did not answer in time
    unsupported, // the element has no such interface or property (or must not tell: passwords)
    noValue, // the element has the property but no value for it
    invalidArgument, // the request itself was malformed
    disabled, // assistive technologies are switched off
};

// A short text for the log.
QString describeAtspiError(AtspiError error);

template <typename T> using AtspiResult = Result<T, AtspiError>;

// The states of an element the code asks about.
enum class AccessibleState : quint32 {
    active = 1u << 0,
    checked = 1u << 1,
    editable = 1u << 2,
    enabled = 1u << 3,
    focusable = 1u << 4,
    focused = 1u << 5,
    multiLine = 1u << 6,
    sensitive = 1u << 7,
    showing = 1u << 8,
    visible = 1u << 9,
};

struct StateSet {
    quint32 bits = 0;
    StateSet() = default;
    StateSet(std::initializer_list<AccessibleState> states)
    {
        for (auto s : states)
            add(s);
    }
    bool has(AccessibleState s) const { return bits & quint32(s); }
    StateSet& add(AccessibleState s)
    {
        bits |= quint32(s);
        return *this;
    }
    friend bool operator==(const StateSet&, const StateSet&) = default;
};

// What an application shows on the accessibility bus: a window with something in it (or
// itself a focused control), a window with nothing in it, or no window.
enum class WindowExposure { content, emptyWindow, noWindow };

// The role names the code works with ("AXButton", "AXTextField", ...), one table away
// from AT-SPI's roles.
struct RoleName {
    QString role;
    QString subrole; // empty when the role has none
    friend bool operator==(const RoleName&, const RoleName&) = default;
};

// Roles whose element holds a text value worth reading (fields, static text, combo boxes).
inline bool isTextValueRole(const QString& role)
{
    return role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea")
        || role == QLatin1String("AXStaticText") || role == QLatin1String("AXComboBox");
}

// Kinds of control a search below an element asks for.
enum class ControlKind {
    button,
    checkBox,
    radioButton,
    comboBox,
    slider,
    spinButton,
    image,
    link,
    textField,
    document, // a shown document (a browser's page)
    documentText, // a document's headings, paragraphs and labels
};

// What a search below an element matches: any of the kinds, or (when asked) anything
// that can take the keyboard focus; only showing elements unless said otherwise.
// focusedOnly asks for the element that has the focus instead of any kind.
struct MatchRule {
    QList<ControlKind> kinds;
    bool orFocusable = false;
    bool showingOnly = true;
    bool focusedOnly = false;
    // Only where the application searches its own tree: unsupported instead of a walk.
    bool applicationSearchOnly = false;
    int limit = -1; // no limit when negative
};
