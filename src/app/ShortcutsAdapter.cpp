/*
 * Lets dictation name a shortcut by enumerator while the registrar knows it by string. Handlers
 * and enabling go to the registrar under the translated name; defaults and descriptions come from
 * the keyboard manager.
 */
#include "app/ShortcutsAdapter.h"

#include "context/KeyboardManager.h"
#include "context/ShortcutRegistrar.h"

namespace sayloft::app {

namespace {
// A new enumerator needs a case here, or it is registered under an empty name.
QString shortcutName(ShortcutsPort::Name name)
{
    switch (name) {
    case ShortcutsPort::Name::toggleRecording: return KeyboardManager::toggleRecording;
    case ShortcutsPort::Name::cancelRecording: return KeyboardManager::cancelRecording;
    case ShortcutsPort::Name::changeMode: return KeyboardManager::changeMode;
    case ShortcutsPort::Name::navigateUp: return KeyboardManager::navigateUp;
    case ShortcutsPort::Name::navigateDown: return KeyboardManager::navigateDown;
    case ShortcutsPort::Name::actionSubmit: return KeyboardManager::actionSubmit;
    }
    return QString();
}
} // namespace

void Shortcuts::applyDefaultShortcuts()
{
    keyboard_.setupShortcuts();
}

// Press and release are registered apart, and an empty function skips its side without removing a
// handler set before.
void Shortcuts::setHandlers(Name name, std::function<void()> keyDown, std::function<void()> keyUp)
{
    if (keyDown)
        registrar_.onKeyDown(shortcutName(name), std::move(keyDown));
    if (keyUp)
        registrar_.onKeyUp(shortcutName(name), std::move(keyUp));
}

void Shortcuts::setEnabled(Name name, bool enabled)
{
    if (enabled)
        registrar_.enable({shortcutName(name)});
    else
        registrar_.disable({shortcutName(name)});
}

QString Shortcuts::describe(Name name)
{
    switch (name) {
    case Name::toggleRecording: return keyboard_.toggleShortcutDescription();
    case Name::cancelRecording: return keyboard_.cancelShortcutDescription();
    case Name::changeMode: return keyboard_.changeModeShortcutDescription();
    // The navigation and submit shortcuts end here, with no text to show.
    default: return QString();
    }
}

} // namespace sayloft::app
