#pragma once

#include "platform/accessibility/Accessible.h"

#include <QHash>
#include <QMutex>
#include <atomic>
#include <functional>
#include <map>
#include <optional>

// An in-memory element for tests: each answer is a value or an error, set directly.
// Unset answers are AtspiError::noValue (text questions: unsupported).
class FakeAccessible final : public AccessibleNode, public std::enable_shared_from_this<FakeAccessible> {
public:
    enum class Question {
        role,
        name,
        description,
        localizedRoleName,
        accessibleId,
        objectAttribute,
        states,
        extents,
        children,
        parent,
        text,
        characterCount,
        selection,
        textInRange,
        documentUrl,
        actions,
        elementAt,
        matches,
        processId,
    };

    static std::shared_ptr<FakeAccessible> make(const QString& debugName = QString());
    // An element with a role and extents, showing and enabled.
    static std::shared_ptr<FakeAccessible> make(const QString& role, QRectF extents,
                                                const QString& debugName = QString());
    AccessibleElement handle() { return AccessibleElement(shared_from_this()); }

    FakeAccessible& setRole(const QString& role, const QString& subrole = QString());
    FakeAccessible& setExtents(QRectF extents);
    FakeAccessible& setName(const QString& name);
    FakeAccessible& setDescription(const QString& description);
    FakeAccessible& setAccessibleId(const QString& id);
    FakeAccessible& setObjectAttribute(const QString& key, const QString& value);
    FakeAccessible& setStates(StateSet states);
    FakeAccessible& addState(AccessibleState state);
    FakeAccessible& removeState(AccessibleState state);
    FakeAccessible& setChildren(const AccessibleList& children);
    FakeAccessible& setParent(const AccessibleElement& parent);
    // Text contents; the selection starts empty at the end.
    FakeAccessible& setText(const QString& text);
    FakeAccessible& setSelection(TextRange range);
    FakeAccessible& setDocumentUrl(const QString& url);
    FakeAccessible& setActions(const QStringList& actions);
    FakeAccessible& setProcessId(qint64 pid);
    FakeAccessible& setHitTest(std::function<AccessibleElement(QPointF)> handler);
    FakeAccessible& setMatches(std::function<AccessibleList(const MatchRule&)> handler);
    // One question answers with an error from now on (until its answer is set again).
    FakeAccessible& fail(Question question, AtspiError error);
    // Every answer comes this late, as from a slow application.
    FakeAccessible& setAnswerDelay(int milliseconds);
    // Every question answers with this error (none clears it).
    FakeAccessible& failAll(std::optional<AtspiError> error);
    // Whether subtree() answers (from the element's and its descendants' own answers, as
    // a bridge that answers at once would); by default it is unsupported.
    FakeAccessible& answerSubtrees(bool answer);

    int requestCount(Question question) const;
    // Questions asked from the main thread (where none may block on another program).
    int mainThreadRequestCount() const { return mainThreadRequests_; }
    int timeout() const { return timeout_; }

    AtspiResult<RoleName> role() override;
    AtspiResult<QString> name() override;
    AtspiResult<QString> description() override;
    AtspiResult<QString> localizedRoleName() override;
    AtspiResult<QString> accessibleId() override;
    AtspiResult<QString> objectAttribute(const QString& key) override;
    AtspiResult<StateSet> states() override;
    AtspiResult<QRectF> extents() override;
    AtspiResult<AccessibleList> children(int maxCount) override;
    AtspiResult<AccessibleElement> parent() override;
    AtspiResult<QString> text() override;
    AtspiResult<qint64> characterCount() override;
    AtspiResult<TextRange> selection() override;
    AtspiResult<QString> textInRange(TextRange range) override;
    AtspiResult<QString> documentUrl() override;
    AtspiResult<QStringList> actions() override;
    AtspiResult<AccessibleElement> elementAt(QPointF point) override;
    AtspiResult<AccessibleList> matches(const MatchRule& rule) override;
    AtspiResult<qint64> processId() override;
    AtspiResult<AccessibleSubtree> subtree(const SubtreeRequest& request) override;
    void setTimeout(int milliseconds) override { timeout_ = milliseconds; }
    bool isSameElement(const AccessibleNode& other) const override { return &other == this; }
    size_t hashValue() const override { return std::hash<const void*>()(this); }
    QString debugText() const override { return debugName_; }

private:
    // Counts the request; the error it must answer with, if any.
    std::optional<AtspiError> ask(Question question);
    template <typename T> AtspiResult<T> answer(Question question, const std::optional<T>& value, AtspiError unset);

    mutable QMutex mutex_;
    QString debugName_;
    std::optional<RoleName> role_;
    std::optional<QRectF> extents_;
    std::optional<QString> name_, description_, accessibleId_, text_, documentUrl_;
    std::optional<TextRange> selection_;
    std::map<QString, QString> attributes_;
    StateSet states_;
    std::optional<AccessibleList> children_;
    AccessibleElement parent_;
    QStringList actions_;
    qint64 pid_ = -1;
    std::function<AccessibleElement(QPointF)> hitTest_;
    std::function<AccessibleList(const MatchRule&)> matches_;
    std::map<Question, AtspiError> errors_;
    std::optional<AtspiError> failAll_;
    QHash<int, int> requests_;
    int timeout_ = 0;
    int delayMs_ = 0;
    bool answersSubtrees_ = false;
    std::atomic<int> mainThreadRequests_{0};
};

// Application elements by process id, and a switch, for tests.
class FakeAccessibilityService : public AccessibilityService {
public:
    void addApplication(qint64 pid, AccessibleElement element) { apps_[pid] = std::move(element); }
    AccessibleElement applicationElement(qint64 pid) override
    {
        return apps_.count(pid) ? apps_[pid] : AccessibleElement();
    }
    bool isEnabled() override { return enabled_; }
    bool setEnabled(bool enabled) override
    {
        ++setEnabledCalls;
        enabled_ = enabled;
        return true;
    }
    bool isScreenReaderEnabled() override { return screenReader_; }
    bool setScreenReaderEnabled(bool enabled) override
    {
        screenReader_ = enabled;
        return true;
    }
    void enableToolkitAccessibility() override { ++toolkitRequests; }
    // The focus as focus events would tell it: kept while the element says it is focused.
    AccessibleElement focusedElement(qint64 pid) override
    {
        const AccessibleElement e = focused_.count(pid) ? focused_[pid] : AccessibleElement();
        const auto states = e.states();
        return states.ok() && states.value().has(AccessibleState::focused) ? e : AccessibleElement();
    }
    void noteFocusedElement(qint64 pid, const AccessibleElement& element) override
    {
        ++focusNotes;
        focused_[pid] = element;
    }
    int setEnabledCalls = 0;
    int focusNotes = 0;
    int toolkitRequests = 0;

private:
    std::map<qint64, AccessibleElement> apps_;
    std::map<qint64, AccessibleElement> focused_;
    bool enabled_ = false;
    bool screenReader_ = false;
};
