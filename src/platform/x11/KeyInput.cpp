/*
 * Looks up the keycodes that yield a keysym and injects them into the X server as XTest key
 * events; a second implementation answers from a table and keeps the events in memory. A caller
 * asks for a stroke or keycode, hands each press and release to post() itself, and calls flush()
 * to wait until the server has handled them. Lookups go by the layout last read, so a layout
 * switch shows only after refreshLayout().
 */
#include "platform/x11/KeyInput.h"

#include "platform/x11/XcbKeymap.h"

#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

KeyInput& KeyInput::standard()
{
    static XTestKeyInput input;
    return input;
}

// --- XTest

struct XTestKeyInput::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<XcbKeymap> keymap;
};

XTestKeyInput::XTestKeyInput()
    : d(new Impl)
{
    // xcb_connect never returns null: a failed connection is an object in an error state, which
    // still has to be released with xcb_disconnect. On failure the keymap stays null, and that
    // makes isValid() false.
    d->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d->connection))
        return;
    const xcb_setup_t* setup = xcb_get_setup(d->connection);
    d->root = xcb_setup_roots_iterator(setup).data->root;
    d->keymap = std::make_unique<XcbKeymap>(d->connection);
}

XTestKeyInput::~XTestKeyInput()
{
    // The keymap holds the raw connection pointer without owning it, so it goes first.
    d->keymap.reset();
    if (d->connection)
        xcb_disconnect(d->connection);
    delete d;
}

bool XTestKeyInput::isValid() const
{
    // Takes no lock, because the lookups call it with mutex_ held and a QMutex is not recursive:
    // locking here would deadlock them.
    return d->keymap && d->keymap->isValid();
}

void XTestKeyInput::refreshLayout()
{
    QMutexLocker lock(&mutex_);
    if (d->keymap)
        d->keymap->reload();
}

std::optional<KeyInput::Stroke> XTestKeyInput::strokeForKeysym(uint32_t keysym)
{
    QMutexLocker lock(&mutex_);
    if (!isValid())
        return std::nullopt;
    const auto s = d->keymap->strokeForKeysym(keysym);
    if (!s)
        return std::nullopt;
    Stroke stroke{s->keycode, {}};
    // A needed modifier that has no key voids the whole stroke, since the bare key would type
    // something else. With both needed, Shift is pressed before level 3.
    if (s->shift) {
        const auto shift = d->keymap->keycodeOfModifierKey(XKB_KEY_Shift_L);
        if (!shift)
            return std::nullopt;
        stroke.modifierKeys.push_back(*shift);
    }
    if (s->level3) {
        const auto l3 = d->keymap->keycodeOfModifierKey(XKB_KEY_ISO_Level3_Shift);
        if (!l3)
            return std::nullopt;
        stroke.modifierKeys.push_back(*l3);
    }
    return stroke;
}

std::optional<uint8_t> XTestKeyInput::keycodeForKeysym(uint32_t keysym)
{
    QMutexLocker lock(&mutex_);
    if (!isValid())
        return std::nullopt;
    const auto codes = d->keymap->keycodesForKeysym(keysym);
    if (codes.empty())
        return std::nullopt;
    return codes.front();
}

std::optional<uint8_t> XTestKeyInput::controlKeycode()
{
    return keycodeForKeysym(XKB_KEY_Control_L);
}
std::optional<uint8_t> XTestKeyInput::shiftKeycode()
{
    return keycodeForKeysym(XKB_KEY_Shift_L);
}

void XTestKeyInput::post(uint8_t keycode, bool press)
{
    QMutexLocker lock(&mutex_);
    if (!d->connection || xcb_connection_has_error(d->connection))
        return;
    xcb_test_fake_input(d->connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, d->root, 0,
                        0, 0);
    // Requests wait in xcb's output buffer; without the flush the key event could stay there
    // unsent.
    xcb_flush(d->connection);
}

void XTestKeyInput::flush()
{
    QMutexLocker lock(&mutex_);
    if (!d->connection || xcb_connection_has_error(d->connection))
        return;
    // A round trip: the server has handled every event sent before.
    free(xcb_get_input_focus_reply(d->connection, xcb_get_input_focus(d->connection), nullptr));
}

QString XTestKeyInput::layoutName()
{
    QMutexLocker lock(&mutex_);
    return isValid() ? d->keymap->activeLayoutName() : QString();
}

// --- fake

void FakeKeyInput::setStroke(uint32_t keysym, Stroke stroke)
{
    QMutexLocker lock(&mutex_);
    strokes_.emplace_back(keysym, std::move(stroke));
}

std::optional<KeyInput::Stroke> FakeKeyInput::strokeForKeysym(uint32_t keysym)
{
    QMutexLocker lock(&mutex_);
    for (const auto& [sym, stroke] : strokes_)
        if (sym == keysym)
            return stroke;
    return std::nullopt;
}

std::optional<uint8_t> FakeKeyInput::keycodeForKeysym(uint32_t keysym)
{
    QMutexLocker lock(&mutex_);
    // Only a stroke without modifiers counts, to match a keysym on the first level of a real key.
    for (const auto& [sym, stroke] : strokes_)
        if (sym == keysym && stroke.modifierKeys.empty())
            return stroke.keycode;
    return std::nullopt;
}

void FakeKeyInput::post(uint8_t keycode, bool press)
{
    QMutexLocker lock(&mutex_);
    events_.push_back({keycode, press});
}

std::vector<FakeKeyInput::Event> FakeKeyInput::events() const
{
    QMutexLocker lock(&mutex_);
    return events_;
}

void FakeKeyInput::clear()
{
    QMutexLocker lock(&mutex_);
    events_.clear();
}
