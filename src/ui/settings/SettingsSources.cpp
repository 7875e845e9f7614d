/*
 * Adapters that let the settings panes reach the audio and keyboard classes through two small
 * interfaces. The audio one forwards its calls unchanged. The shortcut one reads from the
 * registrar, writes through registrar and keyboard manager, and joins their signals into a single
 * changed(). Both use plain pointers without null checks, so the objects behind them must outlive
 * the adapters.
 */
#include "ui/settings/SettingsSources.h"

#include "audio/AudioManager.h"
#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"

AudioManagerDevices::AudioManagerDevices(AudioManager* manager, QObject* parent)
    : AudioDeviceSource(parent)
    , manager_(manager)
{
}

AudioDeviceList* AudioManagerDevices::deviceList() const
{
    return manager_->inputDeviceList();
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
    // Each of these four events can alter what description() or problem() returns, so all of them
    // make the rows read again.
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
    // The stored combination has a recorded failure. If Alt+K is still active while Ctrl+K is
    // stored, the text is "Alt+K — Ctrl+K is used by another program". If the active one equals
    // the stored one there is no problem, and with none active the user is asked for another.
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
    // Stored first, so that the descriptions are updated with the new combination in place.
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
