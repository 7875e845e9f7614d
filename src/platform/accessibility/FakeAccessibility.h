#pragma once

#include "platform/accessibility/AXNode.h"

#include <QHash>
#include <QMutex>
#include <functional>
#include <map>

// An in-memory element for tests: attributes are values or error codes, set directly.
class FakeAXNode final : public AXNode, public std::enable_shared_from_this<FakeAXNode> {
public:
    static std::shared_ptr<FakeAXNode> make(const QString& debugName = QString());
    AXUIElement handle() { return AXUIElement(shared_from_this()); }

    // Common attributes in one call; texts are only set when given.
    FakeAXNode& setBasics(const QString& role, CGRect frame);
    FakeAXNode& set(const QString& name, AXValue value);
    FakeAXNode& fail(const QString& name, AXError error);
    FakeAXNode& setChildren(const std::vector<AXUIElement>& children, const QString& attribute = QStringLiteral("AXChildren"));
    FakeAXNode& setActions(const QStringList& actions);
    FakeAXNode& setPid(qint64 pid);
    // Answers of a parameterised attribute.
    FakeAXNode& setParameterized(const QString& name, std::function<AXError(const AXValue&, AXValue*)> handler);
    FakeAXNode& setHitTest(std::function<AXUIElement(float, float)> handler);
    // Makes the whole element fail every request with this code (0 clears it).
    FakeAXNode& failAll(AXError error);

    int requestCount(const QString& name) const;
    QList<std::pair<QString, AXValue>> writes() const;
    float messagingTimeout() const { return timeout_; }

    AXError copyAttributeValue(const QString& name, AXValue* out) override;
    AXError copyParameterizedAttributeValue(const QString& name, const AXValue& parameter, AXValue* out) override;
    AXError copyAttributeNames(AXValueList* out) override;
    AXError copyParameterizedAttributeNames(AXValueList* out) override;
    AXError copyActionNames(AXValueList* out) override;
    AXError setAttributeValue(const QString& name, const AXValue& value) override;
    AXError performAction(const QString& action) override;
    AXError copyElementAtPosition(float x, float y, AXUIElement* out) override;
    AXError getPid(qint64* out) override;
    AXError setMessagingTimeout(float seconds) override;
    bool isSameElement(const AXNode& other) const override { return &other == this; }
    size_t hashValue() const override { return std::hash<const void*>()(this); }
    QString debugText() const override { return name_; }

    // Every action performed, in order.
    QStringList performedActions() const;
    // Names list override (entries may be of any kind).
    FakeAXNode& setAttributeNameEntries(AXValueList entries);
    FakeAXNode& setActionEntries(AXValueList entries);

private:
    mutable QMutex mutex_;
    QString name_;
    std::map<QString, AXValue> values_;
    std::map<QString, AXError> errors_;
    std::map<QString, std::function<AXError(const AXValue&, AXValue*)>> parameterized_;
    std::function<AXUIElement(float, float)> hitTest_;
    std::optional<AXValueList> attributeNameEntries_;
    std::optional<AXValueList> actionEntries_;
    QHash<QString, int> requests_;
    QList<std::pair<QString, AXValue>> writes_;
    QStringList performed_;
    AXError failAll_ = AXError::success;
    qint64 pid_ = -1;
    float timeout_ = 0;
};

// Application elements by process id, and a switch, for tests.
class FakeAccessibilityService : public AccessibilityService {
public:
    void addApplication(qint64 pid, AXUIElement element) { apps_[pid] = std::move(element); }
    AXUIElement applicationElement(qint64 pid) override { return apps_.count(pid) ? apps_[pid] : AXUIElement(); }
    bool isEnabled() override { return enabled_; }
    bool setEnabled(bool enabled) override
    {
        ++setEnabledCalls;
        enabled_ = enabled;
        return true;
    }
    int setEnabledCalls = 0;

private:
    std::map<qint64, AXUIElement> apps_;
    bool enabled_ = false;
};
