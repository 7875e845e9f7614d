/*
 * Reads attributes as a C++ type chosen by the caller and can keep three outcomes apart: the
 * request failed, a value of another type arrived, or the wanted value arrived. attributeResult
 * takes the untyped value from rawAttribute and passes it through axCast, while attribute and
 * parameterizedAttribute reduce the outcome to a value or nothing. The remaining functions cover
 * lists, names, actions, hit tests and time-outs, with the handle as first argument. The AXName
 * constants supply the strings these functions take as names.
 */
#pragma once

#include "platform/accessibility/AXNode.h"

#include <optional>
#include <variant>

// Either the failure code of a request or its value (nothing on a type mismatch).
template <typename T> struct AXResult {
    // An AXError means the request failed; an empty optional means it succeeded with a value of
    // another type. Default construction picks the first alternative, AXError(0), and would count
    // as failed, so build a result from a code or an optional.
    std::variant<AXError, std::optional<T>> state;
    bool failed() const { return std::holds_alternative<AXError>(state); }
    // Also 0 after a type mismatch, so a successful error() does not prove that value() holds
    // something.
    AXError error() const { return failed() ? std::get<AXError>(state) : AXError(0); }
    // Returns a copy on each call; with long lists, keep the result in a variable instead of
    // calling this repeatedly.
    std::optional<T> value() const { return failed() ? std::nullopt : std::get<std::optional<T>>(state); }
};

// The typed layer over an element handle. Nothing here throws, logs or retries: a
// failure is an absent result (or the code, for the *Result forms).
namespace ax {

AXResult<AXValue> rawAttribute(const AXUIElement& element, const QString& name);

// If the element holds a bool and T is QString, rawAttribute succeeds and axCast finds no match,
// so failed() is false and value() is empty.
template <typename T> AXResult<T> attributeResult(const AXUIElement& element, const QString& name)
{
    auto raw = rawAttribute(element, name);
    if (raw.failed())
        return {raw.error()};
    // The dereference needs no check: rawAttribute reports a none value as noValue, so a value is
    // present once failed() is false.
    return {axCast<T>(*raw.value())};
}

// For callers to whom a failed request and a value of the wrong type mean the same.
template <typename T> std::optional<T> attribute(const AXUIElement& element, const QString& name)
{
    return attributeResult<T>(element, name).value();
}

// The entries match names by position. A name that failed has an AXError as its entry, which
// axCast to the wanted type turns into nothing.
std::optional<AXValueList> multipleAttributes(const AXUIElement& element, const QStringList& names);

AXResult<AXValue> rawParameterizedAttribute(const AXUIElement& element, const QString& name, const AXValue& parameter);
template <typename T>
std::optional<T> parameterizedAttribute(const AXUIElement& element, const QString& name, const AXValue& parameter)
{
    auto raw = rawParameterizedAttribute(element, name, parameter);
    if (raw.failed())
        return std::nullopt;
    // A mismatch gives nothing, just as a failure does; use rawParameterizedAttribute where the
    // code matters.
    return axCast<T>(*raw.value());
}

AXResult<AXValueList> attributeValuesResult(const AXUIElement& element, const QString& name, qint64 maxCount);
std::optional<AXValueList> attributeValues(const AXUIElement& element, const QString& name, qint64 maxCount);
// An empty array counts as 0, while nothing means that the count could not be read.
std::optional<qint64> attributeValueCount(const AXUIElement& element, const QString& name);
std::optional<QStringList> attributeNames(const AXUIElement& element);
std::optional<QStringList> parameterizedAttributeNames(const AXUIElement& element);
std::optional<QStringList> actionNames(const AXUIElement& element);
bool setAttribute(const AXUIElement& element, const QString& name, const AXValue& value);
// Hands back the code, unlike setAttribute, which only says whether it worked. A null handle gives
// invalidUIElement.
AXError performAction(const AXUIElement& element, const QString& action);
std::optional<AXUIElement> elementAtPosition(const AXUIElement& element, double x, double y);
std::optional<qint64> pid(const AXUIElement& element);
bool setMessagingTimeout(const AXUIElement& element, float seconds);

} // namespace ax

// Attribute, action and role names used across the code.
namespace AXName {
// Being inline, each constant is one object for the whole program although many sources include
// this header. A misspelt constant fails to compile, where a misspelt literal would only fail at
// run time.
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString roleDescription = QStringLiteral("AXRoleDescription");
inline const QString position = QStringLiteral("AXPosition");
inline const QString size = QStringLiteral("AXSize");
inline const QString frame = QStringLiteral("AXFrame");
inline const QString title = QStringLiteral("AXTitle");
// The name of an attribute, not the AXValue type that carries results.
inline const QString value = QStringLiteral("AXValue");
inline const QString description = QStringLiteral("AXDescription");
inline const QString help = QStringLiteral("AXHelp");
inline const QString placeholderValue = QStringLiteral("AXPlaceholderValue");
inline const QString enabled = QStringLiteral("AXEnabled");
inline const QString focused = QStringLiteral("AXFocused");
inline const QString activationPoint = QStringLiteral("AXActivationPoint");
inline const QString identifier = QStringLiteral("AXIdentifier");
inline const QString children = QStringLiteral("AXChildren");
inline const QString visibleChildren = QStringLiteral("AXVisibleChildren");
inline const QString childrenInNavigationOrder = QStringLiteral("AXChildrenInNavigationOrder");
inline const QString visibleRows = QStringLiteral("AXVisibleRows");
inline const QString parent = QStringLiteral("AXParent");
inline const QString windows = QStringLiteral("AXWindows");
inline const QString focusedWindow = QStringLiteral("AXFocusedWindow");
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString selectedText = QStringLiteral("AXSelectedText");
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
inline const QString numberOfCharacters = QStringLiteral("AXNumberOfCharacters");
inline const QString url = QStringLiteral("AXURL");
inline const QString menuBar = QStringLiteral("AXMenuBar");
inline const QString extrasMenuBar = QStringLiteral("AXExtrasMenuBar");
inline const QString closeButton = QStringLiteral("AXCloseButton");
inline const QString minimizeButton = QStringLiteral("AXMinimizeButton");
inline const QString fullScreenButton = QStringLiteral("AXFullScreenButton");
inline const QString manualAccessibility = QStringLiteral("AXManualAccessibility");
// Parameterised attributes.
inline const QString stringForRange = QStringLiteral("AXStringForRange");
// The constant leaves out the "UI" that the string contains, so a search for one spelling does not
// find the other.
inline const QString elementsForSearchPredicate = QStringLiteral("AXUIElementsForSearchPredicate");
// Actions.
inline const QString press = QStringLiteral("AXPress");
inline const QString showMenu = QStringLiteral("AXShowMenu");
// Subroles.
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
} // namespace AXName
