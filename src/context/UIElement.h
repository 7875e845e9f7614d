#pragma once

#include "context/XmlElement.h"
#include "platform/accessibility/Accessible.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class UITree;

// Snapshot of one element of another application's interface, read once. Shared by
// reference; equal exactly when the ids are equal.
class UIElement {
public:
    UIElement(AccessibleElement ref, QString id, QString role, QRectF frame);

    static std::shared_ptr<UIElement> create(const AccessibleElement& ref, bool full);
    // Role, extents, texts, state and actions; nothing when the role or the extents
    // cannot be read.
    static std::shared_ptr<UIElement> createFull(const AccessibleElement& ref);
    // The same without the texts.
    static std::shared_ptr<UIElement> createBasic(const AccessibleElement& ref);
    // createBasic from what an element answered when its subtree was read at once.
    static std::shared_ptr<UIElement> createBasic(const AccessibleSnapshot& snapshot);

    const QString id;
    const AccessibleElement ref;
    const QString role;
    std::optional<QString> subrole;
    QPointF position;
    QSizeF size;
    std::optional<QString> title;
    std::optional<QString> value;
    std::optional<QString> description;
    std::optional<QString> help;
    std::optional<QString> roleDescription;
    std::optional<QString> placeholderValue;
    std::optional<bool> enabled;
    bool focused = false; // had the keyboard focus when read
    std::optional<QString> identifier;
    std::optional<QStringList> actions;
    std::weak_ptr<UITree> uiTree;
    QList<std::pair<QString, QString>> customAttributes;

    // Reads the texts again; all of them are cleared when the element cannot answer.
    void loadTextAttributes();
    // The same texts from what the element answered when its subtree was read at once.
    void setTextAttributes(const AccessibleSnapshot& snapshot);
    void addCustomAttribute(const QString& name, const QString& value) { customAttributes.append({name, value}); }

    QRectF frame() const { return QRectF(position, size); }
    std::optional<QRectF> clippedFrame() const;
    bool isVisibleInTree() const;
    bool isTextInput() const;
    bool isPassword() const { return subrole == QLatin1String("AXSecureTextField"); }
    bool isContentOrControl() const;
    bool hasAction(const QString& action) const { return actions && actions->contains(action); }

    XmlElement xmlElement() const;
    QString shortDescription() const;
    QString debugDescription() const;

    friend bool operator==(const UIElement& a, const UIElement& b) { return a.id == b.id; }
};

using UIElementPtr = std::shared_ptr<UIElement>;

// The text an element shows as its value: the text of inputs and static texts (their
// name when they have no text interface), nothing for other roles and for passwords.
std::optional<QString> textValueOf(const AccessibleElement& ref, const RoleName& role);
