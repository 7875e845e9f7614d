#include "platform/accessibility/FakeAccessibility.h"

#include "platform/accessibility/AXAccess.h"

std::shared_ptr<FakeAXNode> FakeAXNode::make(const QString& debugName)
{
    auto node = std::make_shared<FakeAXNode>();
    node->name_ = debugName;
    return node;
}

FakeAXNode& FakeAXNode::setBasics(const QString& role, CGRect frame)
{
    set(AXName::role, role);
    set(AXName::position, frame.origin);
    set(AXName::size, frame.size);
    return *this;
}

FakeAXNode& FakeAXNode::set(const QString& name, AXValue value)
{
    QMutexLocker lock(&mutex_);
    errors_.erase(name);
    values_[name] = std::move(value);
    return *this;
}

FakeAXNode& FakeAXNode::fail(const QString& name, AXError error)
{
    QMutexLocker lock(&mutex_);
    values_.erase(name);
    errors_[name] = error;
    return *this;
}

FakeAXNode& FakeAXNode::setChildren(const std::vector<AXUIElement>& children, const QString& attribute)
{
    AXValueList list;
    for (const auto& c : children)
        list.push_back(c);
    return set(attribute, std::move(list));
}

FakeAXNode& FakeAXNode::setActions(const QStringList& actions)
{
    AXValueList list;
    for (const auto& a : actions)
        list.push_back(a);
    return setActionEntries(std::move(list));
}

FakeAXNode& FakeAXNode::setActionEntries(AXValueList entries)
{
    QMutexLocker lock(&mutex_);
    actionEntries_ = std::move(entries);
    return *this;
}

FakeAXNode& FakeAXNode::setAttributeNameEntries(AXValueList entries)
{
    QMutexLocker lock(&mutex_);
    attributeNameEntries_ = std::move(entries);
    return *this;
}

FakeAXNode& FakeAXNode::setPid(qint64 pid)
{
    pid_ = pid;
    return *this;
}

FakeAXNode& FakeAXNode::setParameterized(const QString& name, std::function<AXError(const AXValue&, AXValue*)> handler)
{
    QMutexLocker lock(&mutex_);
    parameterized_[name] = std::move(handler);
    return *this;
}

FakeAXNode& FakeAXNode::setHitTest(std::function<AXUIElement(float, float)> handler)
{
    QMutexLocker lock(&mutex_);
    hitTest_ = std::move(handler);
    return *this;
}

FakeAXNode& FakeAXNode::failAll(AXError error)
{
    failAll_ = error;
    return *this;
}

int FakeAXNode::requestCount(const QString& name) const
{
    QMutexLocker lock(&mutex_);
    return requests_.value(name);
}

QList<std::pair<QString, AXValue>> FakeAXNode::writes() const
{
    QMutexLocker lock(&mutex_);
    return writes_;
}

QStringList FakeAXNode::performedActions() const
{
    QMutexLocker lock(&mutex_);
    return performed_;
}

AXError FakeAXNode::copyAttributeValue(const QString& name, AXValue* out)
{
    QMutexLocker lock(&mutex_);
    requests_[name]++;
    if (!failAll_.isSuccess())
        return failAll_;
    if (auto e = errors_.find(name); e != errors_.end())
        return e->second;
    auto v = values_.find(name);
    if (v == values_.end())
        return AXError::attributeUnsupported;
    *out = v->second;
    return AXError::success;
}

AXError FakeAXNode::copyParameterizedAttributeValue(const QString& name, const AXValue& parameter, AXValue* out)
{
    std::function<AXError(const AXValue&, AXValue*)> handler;
    {
        QMutexLocker lock(&mutex_);
        requests_[name]++;
        if (!failAll_.isSuccess())
            return failAll_;
        auto it = parameterized_.find(name);
        if (it == parameterized_.end())
            return AXError::parameterizedAttributeUnsupported;
        handler = it->second;
    }
    return handler(parameter, out);
}

AXError FakeAXNode::copyAttributeNames(AXValueList* out)
{
    QMutexLocker lock(&mutex_);
    if (!failAll_.isSuccess())
        return failAll_;
    if (attributeNameEntries_) {
        *out = *attributeNameEntries_;
        return AXError::success;
    }
    out->clear();
    for (const auto& [name, value] : values_)
        out->push_back(name);
    return AXError::success;
}

AXError FakeAXNode::copyParameterizedAttributeNames(AXValueList* out)
{
    QMutexLocker lock(&mutex_);
    out->clear();
    for (const auto& [name, handler] : parameterized_)
        out->push_back(name);
    return AXError::success;
}

AXError FakeAXNode::copyActionNames(AXValueList* out)
{
    QMutexLocker lock(&mutex_);
    requests_[QStringLiteral("#actions")]++;
    if (!failAll_.isSuccess())
        return failAll_;
    if (!actionEntries_)
        return AXError::failure;
    *out = *actionEntries_;
    return AXError::success;
}

AXError FakeAXNode::setAttributeValue(const QString& name, const AXValue& value)
{
    QMutexLocker lock(&mutex_);
    if (!failAll_.isSuccess())
        return failAll_;
    writes_.append({name, value});
    return AXError::success;
}

AXError FakeAXNode::performAction(const QString& action)
{
    QMutexLocker lock(&mutex_);
    performed_ << action;
    return AXError::success;
}

AXError FakeAXNode::copyElementAtPosition(float x, float y, AXUIElement* out)
{
    std::function<AXUIElement(float, float)> handler;
    {
        QMutexLocker lock(&mutex_);
        handler = hitTest_;
    }
    if (!handler)
        return AXError::noValue;
    *out = handler(x, y);
    return out->isNull() ? AXError::noValue : AXError::success;
}

AXError FakeAXNode::getPid(qint64* out)
{
    if (pid_ < 0)
        return AXError::invalidUIElement;
    *out = pid_;
    return AXError::success;
}

AXError FakeAXNode::setMessagingTimeout(float seconds)
{
    timeout_ = seconds;
    return AXError::success;
}
