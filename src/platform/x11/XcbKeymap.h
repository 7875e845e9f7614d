#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// The keyboard layout of an X server through xkbcommon-x11: which key (and which
// modifier keys) produce a keysym in the active layout group.
class XcbKeymap {
public:
    struct Stroke {
        uint8_t keycode = 0;
        bool shift = false;
        bool level3 = false; // AltGr
    };

    explicit XcbKeymap(xcb_connection_t* connection);
    ~XcbKeymap();
    XcbKeymap(const XcbKeymap&) = delete;
    XcbKeymap& operator=(const XcbKeymap&) = delete;

    bool isValid() const { return keymap_ != nullptr; }
    // Reads the keymap and the active group again (after a layout change).
    bool reload();
    // The simplest stroke for a keysym in the active group, none when it has no key.
    std::optional<Stroke> strokeForKeysym(uint32_t keysym) const;
    // Every keycode that has the keysym on its first level, active group first.
    std::vector<uint8_t> keycodesForKeysym(uint32_t keysym) const;
    // The keycode of a modifier key (Shift_L, ISO_Level3_Shift, Control_L).
    std::optional<uint8_t> keycodeOfModifierKey(uint32_t keysym) const;
    // The keysym of a key on its first level in the active group (0 when none).
    uint32_t keysymAtFirstLevel(uint8_t keycode) const;
    QString activeLayoutName() const;
    uint32_t activeLayout() const;

private:
    xcb_connection_t* connection_;
    int32_t deviceId_ = -1;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};
