#pragma once

#include "platform/accessibility/AXTypes.h"

#include <QStringList>

// One element as an accessibility backend sees it. Every call is one request to the
// application that owns the element and may block until it answers or times out.
// Implementations must be callable from any thread.
class AXNode {
public:
    virtual ~AXNode() = default;

    virtual AXError copyAttributeValue(const QString& name, AXValue* out) = 0;
    // One entry per name, in order; a failed name's entry holds its AXError.
    virtual AXError copyMultipleAttributeValues(const QStringList& names, AXValueList* out);
    virtual AXError copyParameterizedAttributeValue(const QString& name, const AXValue& parameter, AXValue* out) = 0;
    // At most maxCount values of an array attribute, starting at index.
    virtual AXError copyAttributeValues(const QString& name, qint64 index, qint64 maxCount, AXValueList* out);
    virtual AXError getAttributeValueCount(const QString& name, qint64* out);
    // Name lists: entries are expected to be text.
    virtual AXError copyAttributeNames(AXValueList* out) = 0;
    virtual AXError copyParameterizedAttributeNames(AXValueList* out) = 0;
    virtual AXError copyActionNames(AXValueList* out) = 0;
    virtual AXError setAttributeValue(const QString& name, const AXValue& value) = 0;
    virtual AXError performAction(const QString& action) = 0;
    // The deepest element at a global point, for an application or window element.
    virtual AXError copyElementAtPosition(float x, float y, AXUIElement* out) = 0;
    virtual AXError getPid(qint64* out) = 0;
    // Time-out of the requests made through this element, in seconds (0: the default).
    virtual AXError setMessagingTimeout(float seconds) = 0;

    virtual bool isSameElement(const AXNode& other) const = 0;
    virtual size_t hashValue() const = 0;
    virtual QString debugText() const = 0;
};

// Where handles come from: application elements and the accessibility switch.
class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;
    // The element of the application with this process id; a null handle when the
    // application is not on the accessibility bus.
    virtual AXUIElement applicationElement(qint64 pid) = 0;
    // Whether assistive technologies are switched on for the session.
    virtual bool isEnabled() = 0;
    // Switches them on (the session's accessibility bus); true on success.
    virtual bool setEnabled(bool enabled) = 0;

    // The process-wide service (AT-SPI unless a test installed another).
    static AccessibilityService& shared();
    static void install(AccessibilityService* service); // nullptr restores the default
};
