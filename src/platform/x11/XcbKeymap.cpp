/*
 * Compiles the X server's keymap with xkbcommon and searches it in reverse, from keysym to
 * keycode. reload() replaces keymap_ and state_ together, and the const lookups read them without
 * asking the server, so they see the layout and active group as of the last successful reload.
 * Keycodes are searched in ascending order, with the wanted group mapped to one the key has. The
 * connection is borrowed and must still be open at each reload().
 */
#include "platform/x11/XcbKeymap.h"

#include <algorithm>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

XcbKeymap::XcbKeymap(xcb_connection_t* connection)
    : connection_(connection)
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return;
    // The other xkb_x11 calls need the extension set up on this connection first. If that fails,
    // context_ stays null and reload() returns false.
    if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    reload();
}

XcbKeymap::~XcbKeymap()
{
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    if (context_)
        xkb_context_unref(context_);
}

bool XcbKeymap::reload()
{
    if (!context_ || deviceId_ < 0)
        return false;
    // The new keymap and state are both built before the old pair is released, so a failed reload
    // leaves the previous layout in use.
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, deviceId_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    return true;
}

uint32_t XcbKeymap::activeLayout() const
{
    return state_ ? xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
}

QString XcbKeymap::activeLayoutName() const
{
    if (!keymap_)
        return QString();
    const char* name = xkb_keymap_layout_get_name(keymap_, activeLayout());
    return name ? QString::fromUtf8(name) : QString();
}

namespace {
xkb_layout_index_t layoutForKey(xkb_keymap* keymap, xkb_keycode_t kc, xkb_layout_index_t layout)
{
    const xkb_layout_index_t n = xkb_keymap_num_layouts_for_key(keymap, kc);
    if (n == 0)
        return XKB_LAYOUT_INVALID;
    // A key may have fewer groups than the keymap; the index then wraps. For a key with one group,
    // layout 1 becomes 1 % 1 = 0, so a key defined once is found in every layout.
    return layout < n ? layout : layout % n;
}
} // namespace

std::optional<XcbKeymap::Stroke> XcbKeymap::strokeForKeysym(uint32_t keysym) const
{
    if (!keymap_)
        return std::nullopt;
    const xkb_mod_index_t shiftIdx = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const xkb_mod_index_t mod5Idx = xkb_keymap_mod_get_index(keymap_, "Mod5");
    const xkb_mod_index_t l3Idx = xkb_keymap_mod_get_index(keymap_, "LevelThree");
    const xkb_mod_mask_t shiftMask = shiftIdx == XKB_MOD_INVALID ? 0 : (1u << shiftIdx);
    xkb_mod_mask_t l3Mask = 0;
    // Level 3 can show up as the real modifier Mod5 or as LevelThree, so either bit counts. The
    // index test for LevelThree keeps the shift inside the 32-bit mask.
    if (mod5Idx != XKB_MOD_INVALID)
        l3Mask |= 1u << mod5Idx;
    if (l3Idx != XKB_MOD_INVALID && l3Idx < 32)
        l3Mask |= 1u << l3Idx;
    const bool haveLevel3Key = keycodeOfModifierKey(XKB_KEY_ISO_Level3_Shift).has_value();

    std::optional<Stroke> best;
    int bestCost = 100;
    const xkb_layout_index_t active = activeLayout();
    // X core keycodes fit in 8 bits and Stroke stores them as uint8_t, hence the bound of 256.
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= xkb_keymap_max_keycode(keymap_) && kc < 256; ++kc) {
        const xkb_layout_index_t layout = layoutForKey(keymap_, kc, active);
        if (layout == XKB_LAYOUT_INVALID)
            continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, kc, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap_, kc, layout, level, &syms);
            if (n != 1 || syms[0] != keysym)
                continue;
            xkb_mod_mask_t masks[16];
            const size_t m = xkb_keymap_key_get_mods_for_level(keymap_, kc, layout, level, masks, 16);
            for (size_t i = 0; i < m; ++i) {
                const xkb_mod_mask_t mask = masks[i];
                if (mask & ~(shiftMask | l3Mask))
                    continue; // needs Lock, NumLock or Control: not typed
                const bool shift = mask & shiftMask;
                const bool level3 = mask & l3Mask;
                if (level3 && !haveLevel3Key)
                    continue;
                // A plain key costs 0, Shift 1, level 3 costs 2 and both together 3. With Shift as
                // bit 0 and Mod5 as bit 7, mask 0x81 costs 1 + 2 = 3 and loses to a key that needs
                // only mask 0x01. The strict comparison lets the lowest keycode win a tie.
                const int cost = int(shift) + 2 * int(level3);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = Stroke{uint8_t(kc), shift, level3};
                }
            }
        }
        if (bestCost == 0)
            break;
    }
    return best;
}

std::vector<uint8_t> XcbKeymap::keycodesForKeysym(uint32_t keysym) const
{
    std::vector<uint8_t> out;
    if (!keymap_)
        return out;
    const xkb_layout_index_t active = activeLayout();
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap_);
    // Pass 0 tries the active group, and passes 1 to layouts try groups 0 to layouts - 1. With a
    // Cyrillic group active and a Latin one as group 0, the keysym for c is missed in pass 0 and
    // found in pass 1.
    for (xkb_layout_index_t pass = 0; pass <= layouts; ++pass) {
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= xkb_keymap_max_keycode(keymap_) && kc < 256;
             ++kc) {
            const xkb_layout_index_t layout = layoutForKey(keymap_, kc, pass == 0 ? active : pass - 1);
            if (layout == XKB_LAYOUT_INVALID)
                continue;
            const xkb_keysym_t* syms = nullptr;
            // Wrapping can bring the same key up in several passes, so a keycode already listed is
            // not added again.
            if (xkb_keymap_key_get_syms_by_level(keymap_, kc, layout, 0, &syms) == 1 && syms[0] == keysym
                && std::find(out.begin(), out.end(), uint8_t(kc)) == out.end())
                out.push_back(uint8_t(kc));
        }
        if (pass == 0 && !out.empty())
            break;
    }
    return out;
}

std::optional<uint8_t> XcbKeymap::keycodeOfModifierKey(uint32_t keysym) const
{
    const auto codes = keycodesForKeysym(keysym);
    if (codes.empty())
        return std::nullopt;
    return codes.front();
}

uint32_t XcbKeymap::keysymAtFirstLevel(uint8_t keycode) const
{
    if (!keymap_)
        return 0;
    const xkb_layout_index_t layout = layoutForKey(keymap_, keycode, activeLayout());
    if (layout == XKB_LAYOUT_INVALID)
        return 0;
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, 0, &syms) == 1 ? syms[0] : 0;
}
