// Another X client that holds Alt+Space, as a desktop's window menu does: grabs it on
// the root window for every NumLock/CapsLock combination, prints "grabbed" (or
// "failed" when it cannot) and keeps it until it is killed.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>
#include <xcb/xcb.h>

int main()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::printf("failed\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    // The keycode whose first keysym is space.
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* mapping = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    xcb_keycode_t space = 0;
    if (mapping) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int k = 0; k < count && !space; ++k)
            if (syms[k * mapping->keysyms_per_keycode] == 0x20)
                space = xcb_keycode_t(first + k);
        std::free(mapping);
    }
    bool ok = space != 0;
    for (const uint16_t extra : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), uint16_t(XCB_MOD_MASK_2),
                                 uint16_t(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
        if (!ok)
            break;
        xcb_generic_error_t* error
            = xcb_request_check(c,
                                xcb_grab_key_checked(c, 1, root, uint16_t(XCB_MOD_MASK_1 | extra), space,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            ok = false;
            std::free(error);
        }
    }
    std::printf(ok ? "grabbed\n" : "failed\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    xcb_disconnect(c);
    return 0;
}
