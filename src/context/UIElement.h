#pragma once

#include "context/XmlElement.h"
#include "platform/accessibility/AXAccess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

class UITree;

// Snapshot of one element of another application's interface, read in one batch.
// Shared by reference; equal exactly when the ids are equal.
class UIElement {
public:
    UIElement(AXUIElement ref, QString id, QString role, std::optional<QString> subrole, CGPoint position, CGSize size,
              std::optional<QString> title, std::optional<QString> value, std::optional<QString> description,
              std::optional<QString> help, std::optional<QString> roleDescription,
              std::optional<QString> placeholderValue, std::optional<bool> enabled,
              std::optional<CGPoint> activationPoint, std::optional<QString> identifier,
              std::optional<QStringList> actions, std::optional<QStringList> attributes);

    static std::shared_ptr<UIElement> create(const AXUIElement& ref, bool full);
    static std::shared_ptr<UIElement> createFull(const AXUIElement& ref);
    static std::shared_ptr<UIElement> createBasic(const AXUIElement& ref);
    // Off at start; when on, loadTextAttributes also reads the attribute names.
    static std::atomic<bool> fetchAttributeNames;

    const QString id;
    const AXUIElement ref;
    const QString role;
    std::optional<QString> subrole;
    CGPoint position;
    CGSize size;
    std::optional<QString> title;
    std::optional<QString> value;
    std::optional<QString> description;
    std::optional<QString> help;
    std::optional<QString> roleDescription;
    std::optional<QString> placeholderValue;
    std::optional<bool> enabled;
    std::optional<CGPoint> activationPoint;
    std::optional<QString> identifier;
    std::optional<QStringList> actions;
    std::optional<QStringList> attributes;
    std::weak_ptr<UITree> uiTree;
    QList<std::pair<QString, QString>> customAttributes;

    void loadTextAttributes();
    void addCustomAttribute(const QString& name, const QString& value) { customAttributes.append({name, value}); }

    CGRect frame() const { return CGRect(position, size); }
    std::optional<CGRect> clippedFrame() const;
    bool isVisibleInTree() const;
    bool isTextInput() const;
    bool isContentOrControl() const;
    bool hasAction(const QString& action) const { return actions && actions->contains(action); }
    void performAction(const QString& action) const { ax::performAction(ref, action); }

    XmlElement xmlElement() const;
    QString shortDescription() const;
    QString debugDescription() const;

    friend bool operator==(const UIElement& a, const UIElement& b) { return a.id == b.id; }
};

using UIElementPtr = std::shared_ptr<UIElement>;
