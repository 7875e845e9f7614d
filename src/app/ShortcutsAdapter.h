/*
 * Declares the shortcut port's adapter over two objects it does not own: the keyboard manager for
 * defaults and descriptions, the registrar for handlers and enabling. Both must outlive it.
 */
#pragma once

#include "dictation/DictationPorts.h"

class KeyboardManager;
class ShortcutRegistrar;

namespace sayloft::app {

// The named global shortcuts.
class Shortcuts final : public ShortcutsPort {
public:
    Shortcuts(KeyboardManager& keyboard, ShortcutRegistrar& registrar)
        : keyboard_(keyboard)
        , registrar_(registrar)
    {
    }
    void applyDefaultShortcuts() override;
    void setHandlers(Name name, std::function<void()> keyDown, std::function<void()> keyUp) override;
    void setEnabled(Name name, bool enabled) override;
    QString describe(Name name) override;

private:
    KeyboardManager& keyboard_;
    ShortcutRegistrar& registrar_;
};

} // namespace sayloft::app
