#pragma once

// How a dictation puts its text into the program in front: clipboard, typing, paste.

#include <QObject>
#include <QString>
#include <functional>

class InsertionPort {
public:
    virtual ~InsertionPort() = default;
    virtual QString readClipboardText() = 0;
    // False when the clipboard refused the text and still holds what it held.
    virtual bool copyToClipboard(const QString& text) = 0;
    // Saves every format of the pasteboard, and puts them back.
    virtual void saveClipboard() = 0;
    virtual void restoreClipboard() = 0;
    virtual void typeText(const QString& text) = 0;
    virtual void simulatePaste() = 0;
    // The pasteboard text when it changed within the last seconds, else "".
    virtual QString recentText(double seconds) = 0;
    // Where the text just inserted went, as far as the desktop tells: a focused editable
    // element (or a terminal), a program whose tree tells nothing (none shown, or none at
    // all), or nowhere it could land. done runs on context's thread.
    enum class Target { editableElement, unknown, nowhere };
    virtual void checkLanding(QObject* context, std::function<void(Target)> done) = 0;
    // Whether the last paste keystroke or typing went to a terminal emulator's window.
    virtual bool sentToTerminal() { return false; }
};
