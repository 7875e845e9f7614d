#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

// A key with modifiers, as X11 names them: the key is an X keysym of its unshifted
// symbol (XK_space, XK_k, XK_Escape), the modifiers a combination of the flags below.
struct KeyCombo {
    enum Modifier : uint32_t { Shift = 1u << 0, Control = 1u << 2, Alt = 1u << 3, Super = 1u << 6 };
    uint32_t keysym = 0;
    uint32_t modifiers = 0;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
    bool isValid() const { return keysym != 0; }

    // Stored form: "Alt+Shift+k" (modifiers in the order Ctrl, Alt, Shift, Super, then the
    // keysym's name); parse gives nothing for an unknown key or modifier.
    QString toStorageString() const;
    static std::optional<KeyCombo> fromStorageString(const QString& text);
    // Shown form in Linux words: "Ctrl+Alt+Space", "Shift+Alt+K", "Esc".
    QString description() const;
    // Name of a key alone: "Space", "Esc", "Return", "K", "F5", "Up" ...
    static QString keyName(uint32_t keysym);
};

// Global shortcuts of the desktop: key-down and key-up of grabbed combinations, whatever
// application has the focus. A held key gives one press and one release.
class GlobalShortcutBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts delivering the combination; false when it cannot be grabbed (for example
    // another program holds it), with the reason in lastGrabError().
    virtual bool grab(const KeyCombo& combo) = 0;
    virtual void ungrab(const KeyCombo& combo) = 0;
    // Why the last grab that failed did so, in words for the user.
    QString lastGrabError() const { return lastGrabError_; }

    static inline const QString heldByAnotherProgram = QStringLiteral("another program already uses it");

protected:
    QString lastGrabError_;

signals:
    void pressed(const KeyCombo& combo);
    void released(const KeyCombo& combo);
};

// XGrabKey on the root window, on a connection of its own, with detectable auto-repeat;
// each combination is grabbed with every NumLock/CapsLock state.
class X11GlobalShortcuts : public GlobalShortcutBackend {
    Q_OBJECT
public:
    explicit X11GlobalShortcuts(QObject* parent = nullptr);
    ~X11GlobalShortcuts() override;
    bool isValid() const;
    bool grab(const KeyCombo& combo) override;
    void ungrab(const KeyCombo& combo) override;

private:
    void readEvents();
    struct Impl;
    Impl* d;
};

// For tests: records grabs and lets the test press and release combinations.
class FakeGlobalShortcuts : public GlobalShortcutBackend {
    Q_OBJECT
public:
    using GlobalShortcutBackend::GlobalShortcutBackend;
    bool grab(const KeyCombo& combo) override;
    void ungrab(const KeyCombo& combo) override;
    bool isGrabbed(const KeyCombo& combo) const;
    QList<KeyCombo> grabbed() const { return grabbed_; }
    // Delivers a press or release when the combination is grabbed, as the desktop would.
    void press(const KeyCombo& combo);
    void release(const KeyCombo& combo);
    QList<KeyCombo> refused; // grab() answers false for these, as if another program held them

private:
    QList<KeyCombo> grabbed_;
};
