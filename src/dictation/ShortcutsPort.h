/*
 * Abstract access to the global shortcuts: callers name a shortcut, give it handlers for press and
 * release, and switch it on or off without knowing the keys.
 */
#pragma once

// The named global shortcuts a dictation answers.

#include <QString>
#include <functional>

class ShortcutsPort {
public:
    enum class Name { toggleRecording, cancelRecording, changeMode, navigateUp, navigateDown, actionSubmit };
    virtual ~ShortcutsPort() = default;
    virtual void applyDefaultShortcuts() = 0;
    virtual void setHandlers(Name name, std::function<void()> keyDown, std::function<void()> keyUp) = 0;
    virtual void setEnabled(Name name, bool enabled) = 0;
    virtual QString describe(Name name) = 0;
};
