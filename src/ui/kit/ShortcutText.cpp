#include "ui/kit/ShortcutText.h"

#include <QKeySequence>
#include <QStringList>

namespace {

constexpr int kModifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

QString keyName(int key)
{
    switch (key) {
    case Qt::Key_Escape: return QStringLiteral("Esc");
    case Qt::Key_Return: return QStringLiteral("Return");
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Space: return QStringLiteral("Space");
    default: break;
    }
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace

QString ShortcutText::modifiersPrefix(int modifiers)
{
    QString text;
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("Super+");
    return text;
}

QString ShortcutText::describe(int key, int modifiers)
{
    return modifiersPrefix(modifiers) + keyName(key);
}

QString ShortcutText::portableText(int key, int modifiers)
{
    const QKeyCombination combo(Qt::KeyboardModifiers(modifiers & kModifierMask), Qt::Key(key));
    return QKeySequence(combo).toString(QKeySequence::PortableText);
}

int ShortcutText::modifiersAfter(int key, int modifiers, bool pressed)
{
    int own = 0;
    switch (key) {
    case Qt::Key_Shift: own = Qt::ShiftModifier; break;
    case Qt::Key_Control: own = Qt::ControlModifier; break;
    case Qt::Key_Alt: own = Qt::AltModifier; break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: own = Qt::MetaModifier; break;
    default: break;
    }
    const int held = modifiers & kModifierMask;
    return pressed ? (held | own) : (held & ~own);
}

bool ShortcutText::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown: return true;
    default: return false;
    }
}

bool ShortcutText::isRecordable(int key, int modifiers)
{
    if (key == 0 || isModifierKey(key))
        return false;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}
