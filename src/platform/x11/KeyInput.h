#pragma once

#include "core/ServiceLocator.h"

#include <QMutex>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Synthetic key events for the focused application, in the current keyboard layout.
// Implementations are callable from any thread.
// current() gives the process-wide key input (XTest on the X display unless a test installed another).
class KeyInput : public ServiceLocator<KeyInput> {
public:
    // The key for a character and the modifier keys to hold while pressing it.
    struct Stroke {
        uint8_t keycode = 0;
        std::vector<uint8_t> modifierKeys; // pressed in order, released in reverse
    };

    virtual ~KeyInput() = default;
    // Reads the layout again so that a layout switch takes effect.
    virtual void refreshLayout() = 0;
    // The stroke that types a keysym in the active layout, none when no key yields it.
    virtual std::optional<Stroke> strokeForKeysym(uint32_t keysym) = 0;
    // The key that yields the keysym on its first level (the active group first, then
    // any other group), none when no key does.
    virtual std::optional<uint8_t> keycodeForKeysym(uint32_t keysym) = 0;
    virtual std::optional<uint8_t> controlKeycode() = 0;
    virtual std::optional<uint8_t> shiftKeycode() = 0;
    virtual void post(uint8_t keycode, bool press) = 0;
    virtual void flush() = 0;
    virtual QString layoutName() = 0;

private:
    friend ServiceLocator<KeyInput>;
    static KeyInput& standard(); // XTest on the X display
};

// XTest on the display of $DISPLAY, on a connection of its own.
class XTestKeyInput : public KeyInput {
public:
    XTestKeyInput();
    ~XTestKeyInput() override;
    bool isValid() const;
    void refreshLayout() override;
    std::optional<Stroke> strokeForKeysym(uint32_t keysym) override;
    std::optional<uint8_t> keycodeForKeysym(uint32_t keysym) override;
    std::optional<uint8_t> controlKeycode() override;
    std::optional<uint8_t> shiftKeycode() override;
    void post(uint8_t keycode, bool press) override;
    void flush() override;
    QString layoutName() override;

private:
    struct Impl;
    QMutex mutex_;
    Impl* d;
};

// Records every event; the layout is a plain table of keysym -> stroke.
class FakeKeyInput : public KeyInput {
public:
    struct Event {
        uint8_t keycode;
        bool press;
        friend bool operator==(const Event&, const Event&) = default;
    };
    void setStroke(uint32_t keysym, Stroke stroke);
    void setLayoutName(const QString& name) { layout_ = name; }
    std::vector<Event> events() const;
    void clear();

    void refreshLayout() override { ++refreshes; }
    std::optional<Stroke> strokeForKeysym(uint32_t keysym) override;
    std::optional<uint8_t> keycodeForKeysym(uint32_t keysym) override;
    std::optional<uint8_t> controlKeycode() override { return uint8_t(37); }
    std::optional<uint8_t> shiftKeycode() override { return uint8_t(50); }
    void post(uint8_t keycode, bool press) override;
    void flush() override { }
    QString layoutName() override { return layout_; }
    int refreshes = 0;

private:
    mutable QMutex mutex_;
    std::vector<std::pair<uint32_t, Stroke>> strokes_;
    std::vector<Event> events_;
    QString layout_;
};
