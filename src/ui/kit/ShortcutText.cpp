/*
 * Turns Qt key codes and modifier bits into text for display, text for storage and keysyms for
 * grabbing, and decides which combinations can be recorded. No state is kept between calls; the
 * one table is constant. The shown text builds its own modifier order while the portable text
 * leaves the order to QKeySequence, so the same keys can read "Shift+Alt+K" in one and
 * "Alt+Shift+K" in the other. Being recordable and having a keysym are separate tests: Ctrl with a
 * media key passes the first and gives no combination in the second.
 */
#include "ui/kit/ShortcutText.h"

#include <QHash>
#include <QKeySequence>
#include <QStringList>

namespace {

// Bits outside these four, such as the keypad flag, are dropped by the code that uses this mask.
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
    // Stays 0 for a key without a bit of its own, AltGr for example, so such a key leaves the held
    // set unchanged. With Alt held, Shift going down gives Shift|Alt; Shift going up from
    // Shift|Alt gives Alt.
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
    // Function keys must be accepted before the modifier test below, which would refuse a bare F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

namespace {
// X keysyms of the keys that are not Latin-1 characters.
const QHash<int, uint32_t>& specialKeys()
{
    // Backtab shares Tab's keysym because Qt reports Shift+Tab as Key_Backtab although the same
    // physical key is pressed. Return and the keypad's Enter keep different keysyms.
    static const QHash<int, uint32_t> table{
        {Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},      {Qt::Key_Backtab, 0xff09}, {Qt::Key_Backspace, 0xff08},
        {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63},  {Qt::Key_Delete, 0xffff},
        {Qt::Key_Pause, 0xff13},  {Qt::Key_Print, 0xff61},    {Qt::Key_Home, 0xff50},    {Qt::Key_End, 0xff57},
        {Qt::Key_Left, 0xff51},   {Qt::Key_Up, 0xff52},       {Qt::Key_Right, 0xff53},   {Qt::Key_Down, 0xff54},
        {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56}, {Qt::Key_Menu, 0xff67},
    };
    return table;
}
} // namespace

std::optional<KeyCombo> ShortcutText::keyCombo(int key, int modifiers)
{
    KeyCombo combo;
    // The order matters: letters also lie within 0x20 to 0xff, so they are turned to lower case
    // before that range is tried. K (0x4b) becomes 'k' (0x6b), and F5 becomes 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        combo.keysym = 0xffbe + uint32_t(key - Qt::Key_F1);
    else if (const auto it = specialKeys().constFind(key); it != specialKeys().constEnd())
        combo.keysym = *it;
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        combo.keysym = uint32_t(key - Qt::Key_A + 'a');
    else if (key >= 0x20 && key <= 0xff)
        combo.keysym = uint32_t(key);
    else
        return std::nullopt;
    if (modifiers & Qt::ShiftModifier)
        combo.modifiers |= KeyCombo::Shift;
    if (modifiers & Qt::ControlModifier)
        combo.modifiers |= KeyCombo::Control;
    if (modifiers & Qt::AltModifier)
        combo.modifiers |= KeyCombo::Alt;
    if (modifiers & Qt::MetaModifier)
        combo.modifiers |= KeyCombo::Super;
    return combo;
}
