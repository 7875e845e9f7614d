#pragma once

#include "platform/x11/GlobalShortcuts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Key combinations of the shortcut recorder in Linux words. key is a Qt::Key, modifiers a
// Qt::KeyboardModifiers value; Meta is the Super key.
class ShortcutText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Shown form, modifiers in the desktop's order: "Alt+Space", "Shift+Alt+K",
    // "Shift+Ctrl+Alt+Super+F5", "Esc".
    Q_INVOKABLE static QString describe(int key, int modifiers);
    // The held modifiers alone, each followed by "+": "Shift+Alt+"; "" without any.
    Q_INVOKABLE static QString modifiersPrefix(int modifiers);
    // Portable key sequence: "Alt+Space", "Alt+Shift+K" (QKeySequence's portable text).
    Q_INVOKABLE static QString portableText(int key, int modifiers);
    // The modifiers held after a modifier key went down (pressed) or up: the event's
    // modifiers with the key's own modifier added or taken away (the desktop reports the
    // state from before the event).
    Q_INVOKABLE static int modifiersAfter(int key, int modifiers, bool pressed);
    // Shift, Ctrl, Alt, Super and the like, which never end a combination.
    Q_INVOKABLE static bool isModifierKey(int key);
    // A combination a global shortcut can hold: a key with Ctrl, Alt or Super, or a
    // function key (F1..F35) with or without modifiers. Shift alone would steal typing.
    Q_INVOKABLE static bool isRecordable(int key, int modifiers);
    // The combination to grab for a Qt key with Qt modifiers; none for a key without a keysym.
    static std::optional<KeyCombo> keyCombo(int key, int modifiers);
};
