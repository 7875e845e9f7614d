/*
 * Turns element requests into plain C++ results and supplies the node behaviour that can be
 * derived from a single attribute read. The functions in ax check the handle first, then ask its
 * node, and turn a failure into an absent result, false or the code itself. Nodes that do not
 * override the bulk, range and count requests get versions built on copyAttributeValue. A pointer
 * guarded by a mutex decides which service the process uses.
 */
#include "platform/accessibility/AXAccess.h"

#include <QMutex>

// --- AXError / AXUIElement

QString AXError::localizedDescription() const
{
    switch (raw_) {
    case success: return QStringLiteral("The operation completed successfully.");
    case failure: return QStringLiteral("A system error occurred.");
    case illegalArgument: return QStringLiteral("An illegal argument was passed to the function.");
    case invalidUIElement: return QStringLiteral("The element is no longer valid.");
    case cannotComplete: return QStringLiteral("The request could not be completed (the application did not answer in time).");
    case attributeUnsupported: return QStringLiteral("The attribute is not supported by the element.");
    case actionUnsupported: return QStringLiteral("The action is not supported by the element.");
    case notImplemented: return QStringLiteral("The function or method is not implemented.");
    case apiDisabled: return QStringLiteral("Assistive applications are not enabled.");
    case noValue: return QStringLiteral("The requested value does not exist.");
    case parameterizedAttributeUnsupported: return QStringLiteral("The parameterised attribute is not supported.");
    // Codes without a text of their own land here, listed ones such as notEnoughPrecision as well
    // as unknown numbers. -25214 ends in "(ApplicationServices.AXError error -25214.)".
    default: return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain()).arg(raw_);
    }
}

bool operator==(const AXUIElement& a, const AXUIElement& b)
{
    // Also settles the case of two null handles, so the next test only has to catch exactly one
    // null.
    if (a.node_ == b.node_)
        return true;
    if (!a.node_ || !b.node_)
        return false;
    return a.node_->isSameElement(*b.node_);
}

// Handles that compare equal must hash alike, so a node's hashValue() has to agree with its
// isSameElement().
size_t AXUIElement::hashValue() const { return node_ ? node_->hashValue() : 0; }
QString AXUIElement::debugText() const { return node_ ? node_->debugText() : QStringLiteral("<nil>"); }

// --- AXNode defaults

AXError AXNode::copyMultipleAttributeValues(const QStringList& names, AXValueList* out)
{
    out->clear();
    out->reserve(size_t(names.size()));
    for (const auto& name : names) {
        AXValue value;
        const AXError e = copyAttributeValue(name, &value);
        // Going on could cost one time-out per remaining name. After this return out holds only
        // the names read so far, so callers must check the code before they use it.
        if (e == AXError::invalidUIElement || e == AXError::cannotComplete || e == AXError::apiDisabled)
            return e; // the element as a whole cannot answer
        // Storing the code keeps entry i matched to name i. With three names and the second
        // unsupported, out is value, AXError(-25205), value.
        out->push_back(e.isSuccess() ? std::move(value) : AXValue(e));
    }
    return AXError::success;
}

AXError AXNode::copyAttributeValues(const QString& name, qint64 index, qint64 maxCount, AXValueList* out)
{
    // Fetches the whole array and then copies a slice, so maxCount limits the result but not the
    // cost of the request.
    AXValue value;
    const AXError e = copyAttributeValue(name, &value);
    if (!e.isSuccess())
        return e;
    const auto* list = value.get<AXValueList>();
    if (!list)
        return AXError::illegalArgument;
    // Cleared only once the read has succeeded and proved to be an array; on the failures above
    // out keeps its old contents.
    out->clear();
    // With five values, index 3 and maxCount 10 this copies entries 3 and 4. An index at or past
    // the end, or a maxCount of 0, gives an empty list and still success.
    for (qint64 i = index; i < qint64(list->size()) && qint64(out->size()) < maxCount; ++i)
        out->push_back((*list)[size_t(i)]);
    return AXError::success;
}

AXError AXNode::getAttributeValueCount(const QString& name, qint64* out)
{
    // Reads the full array just to count it. A single value that is not an array is reported as
    // illegalArgument, not as a count of 1.
    AXValue value;
    const AXError e = copyAttributeValue(name, &value);
    if (!e.isSuccess())
        return e;
    const auto* list = value.get<AXValueList>();
    if (!list)
        return AXError::illegalArgument;
    *out = qint64(list->size());
    return AXError::success;
}

// --- service registry

namespace {
QMutex serviceMutex;
// Not owned. Whoever installs a service must keep it alive while it is installed and while a
// reference obtained from shared() is still in use.
AccessibilityService* installedService = nullptr;
} // namespace

AccessibilityService& defaultAccessibilityService(); // AtspiAccessibility.cpp

AccessibilityService& AccessibilityService::shared()
{
    QMutexLocker lock(&serviceMutex);
    // The default is fetched with the lock held and this mutex is not recursive, so
    // defaultAccessibilityService() must not call shared() or install().
    return installedService ? *installedService : defaultAccessibilityService();
}

void AccessibilityService::install(AccessibilityService* service)
{
    QMutexLocker lock(&serviceMutex);
    installedService = service;
}

// --- typed access

namespace ax {

AXResult<AXValue> rawAttribute(const AXUIElement& element, const QString& name)
{
    if (!element)
        return {AXError(AXError::invalidUIElement)};
    AXValue value;
    const AXError e = element.node()->copyAttributeValue(name, &value);
    if (!e.isSuccess())
        return {e};
    // A read can succeed and still deliver none. Turning that into noValue guarantees that a
    // result which has not failed holds a value, and attributeResult dereferences it on that
    // ground.
    if (value.isNone())
        return {AXError(AXError::noValue)};
    return {std::optional<AXValue>(std::move(value))};
}

std::optional<AXValueList> multipleAttributes(const AXUIElement& element, const QStringList& names)
{
    if (!element)
        return std::nullopt;
    // Success here concerns the request as a whole; single entries may still be AXError values for
    // names that could not be read.
    AXValueList values;
    if (!element.node()->copyMultipleAttributeValues(names, &values).isSuccess())
        return std::nullopt;
    if (values.size() != size_t(names.size()))
        return std::nullopt; // a short answer counts as a failed read
    return values;
}

AXResult<AXValue> rawParameterizedAttribute(const AXUIElement& element, const QString& name, const AXValue& parameter)
{
    if (!element)
        return {AXError(AXError::invalidUIElement)};
    AXValue value;
    const AXError e = element.node()->copyParameterizedAttributeValue(name, parameter, &value);
    if (!e.isSuccess())
        return {e};
    // Gives parameterizedAttribute the same guarantee, since it too dereferences the value without
    // a check.
    if (value.isNone())
        return {AXError(AXError::noValue)};
    return {std::optional<AXValue>(std::move(value))};
}

AXResult<AXValueList> attributeValuesResult(const AXUIElement& element, const QString& name, qint64 maxCount)
{
    if (!element)
        return {AXError(AXError::invalidUIElement)};
    AXValueList values;
    // The start is fixed at index 0, so a caller gets the head of the array and cannot page
    // through it with this function.
    const AXError e = element.node()->copyAttributeValues(name, 0, maxCount, &values);
    if (!e.isSuccess())
        return {e};
    return {std::optional<AXValueList>(std::move(values))};
}

std::optional<AXValueList> attributeValues(const AXUIElement& element, const QString& name, qint64 maxCount)
{
    // Drops the code. A caller that must tell a time-out from an unsupported attribute needs
    // attributeValuesResult.
    return attributeValuesResult(element, name, maxCount).value();
}

std::optional<qint64> attributeValueCount(const AXUIElement& element, const QString& name)
{
    if (!element)
        return std::nullopt;
    qint64 count = 0;
    if (!element.node()->getAttributeValueCount(name, &count).isSuccess())
        return std::nullopt;
    return count;
}

namespace {
// One entry that is not text rejects the whole list, so a caller never works from a silently
// shortened set of names. An empty list gives an empty QStringList, which is different from
// nothing.
std::optional<QStringList> textList(const AXValueList& values)
{
    QStringList out;
    for (const auto& v : values) {
        const auto* s = v.get<QString>();
        if (!s)
            return std::nullopt;
        out << *s;
    }
    return out;
}
} // namespace

std::optional<QStringList> attributeNames(const AXUIElement& element)
{
    AXValueList values;
    if (!element || !element.node()->copyAttributeNames(&values).isSuccess())
        return std::nullopt;
    return textList(values);
}

std::optional<QStringList> parameterizedAttributeNames(const AXUIElement& element)
{
    AXValueList values;
    if (!element || !element.node()->copyParameterizedAttributeNames(&values).isSuccess())
        return std::nullopt;
    return textList(values);
}

std::optional<QStringList> actionNames(const AXUIElement& element)
{
    AXValueList values;
    if (!element || !element.node()->copyActionNames(&values).isSuccess())
        return std::nullopt;
    return textList(values);
}

bool setAttribute(const AXUIElement& element, const QString& name, const AXValue& value)
{
    // The handle is tested first because node() is null for a null handle and must not be
    // dereferenced.
    return element && element.node()->setAttributeValue(name, value).isSuccess();
}

AXError performAction(const AXUIElement& element, const QString& action)
{
    if (!element)
        return AXError::invalidUIElement;
    return element.node()->performAction(action);
}

std::optional<AXUIElement> elementAtPosition(const AXUIElement& element, double x, double y)
{
    if (!element)
        return std::nullopt;
    AXUIElement found;
    // A request that succeeds without finding an element leaves found null and is reported as
    // nothing, so a returned handle is never null. The coordinates narrow to float on the way to
    // the node.
    if (!element.node()->copyElementAtPosition(float(x), float(y), &found).isSuccess() || !found)
        return std::nullopt;
    return found;
}

std::optional<qint64> pid(const AXUIElement& element)
{
    qint64 value = 0;
    if (!element || !element.node()->getPid(&value).isSuccess())
        return std::nullopt;
    return value;
}

bool setMessagingTimeout(const AXUIElement& element, float seconds)
{
    return element && element.node()->setMessagingTimeout(seconds).isSuccess();
}

} // namespace ax
