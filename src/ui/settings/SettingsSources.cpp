#include "ui/settings/SettingsSources.h"

#include "audio/AudioManager.h"
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"

#include <QHash>

AudioManagerDevices::AudioManagerDevices(AudioManager* manager, QObject* parent)
    : AudioDeviceSource(parent)
    , manager_(manager)
{
    connect(manager_, &AudioManager::audioInputDevicesUpdatedStampChanged, this, &AudioDeviceSource::stampChanged);
}

QList<AudioDevice> AudioManagerDevices::devices() const
{
    return manager_->audioInputDevices();
}

QString AudioManagerDevices::stamp() const
{
    return manager_->audioInputDevicesUpdatedStamp();
}
void AudioManagerDevices::refresh()
{
    manager_->refreshInputDevices();
}
void AudioManagerDevices::setSelectedDeviceID(const QString& uniqueID)
{
    manager_->setSelectedDeviceID(uniqueID);
}

KeyboardShortcuts::KeyboardShortcuts(KeyboardManager* keyboard, ShortcutRegistrar* registrar, QObject* parent)
    : ShortcutSource(parent)
    , keyboard_(keyboard)
    , registrar_(registrar)
{
    connect(registrar_, &ShortcutRegistrar::grabFailed, this, &ShortcutSource::changed);
    connect(registrar_, &ShortcutRegistrar::shortcutChanged, this, &ShortcutSource::changed);
    connect(registrar_, &ShortcutRegistrar::activeShortcutChanged, this, &ShortcutSource::changed);
    connect(keyboard_, &KeyboardManager::shortcutDescriptionsChanged, this, &ShortcutSource::changed);
}

QString KeyboardShortcuts::description(const QString& name) const
{
    const auto combo = registrar_->shortcut(name);
    return combo ? combo->description() : QString();
}

QString KeyboardShortcuts::problem(const QString& name) const
{
    // The registrar keeps why a combination is not grabbed, also for a grab that failed
    // before this pane existed (at start-up).
    const auto combo = registrar_->shortcut(name);
    if (!combo || registrar_->failureReason(name).isEmpty())
        return {};
    const auto inForce = registrar_->activeShortcut(name);
    if (inForce && *inForce != *combo)
        return QStringLiteral("%1 — %2 is used by another program").arg(inForce->description(), combo->description());
    if (inForce)
        return {};
    return QStringLiteral("Not in force: another program or the desktop holds %1. Record another shortcut.")
        .arg(combo->description());
}

void KeyboardShortcuts::setShortcut(const QString& name, const std::optional<KeyCombo>& combo)
{
    registrar_->setShortcut(name, combo);
    keyboard_->updateShortcutDescriptions();
    emit changed();
}

void KeyboardShortcuts::reset(const QString& name)
{
    if (name == KeyboardManager::toggleRecording)
        keyboard_->setDefaultToggleShortcut();
    else if (name == KeyboardManager::cancelRecording)
        keyboard_->setDefaultCancelShortcut();
    else if (name == KeyboardManager::changeMode)
        keyboard_->setDefaultChangeModeShortcut();
    emit changed();
}

namespace ShortcutKeys {

namespace {
// X keysyms of the keys that are not Latin-1 characters.
const QHash<int, uint32_t>& specialKeys()
{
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

std::optional<KeyCombo> fromQt(int key, int modifiers)
{
    KeyCombo combo;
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

} // namespace ShortcutKeys
