/*
 * Converts key combinations to and from text and delivers their presses and releases. grab() turns
 * a keysym into keycodes through the keymap, registers them with the X server and keeps them in
 * grabs; readEvents() matches incoming events against that list. A delivered press is remembered
 * in down until its release, which pairs the two signals. No lock guards this state, so grabbing,
 * releasing and event reading belong on one thread. The fake replaces the server with a plain
 * list.
 */
#include "platform/x11/GlobalShortcuts.h"

#include "platform/x11/XcbKeymap.h"

#include <QHash>
#include <QSocketNotifier>
#include <QStringList>
#include <memory>
#include <set>
#include <xcb/xcb.h>
// xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

// --- KeyCombo

namespace {
// Stored and shown words are separate, so the shown one can change without making saved shortcuts
// unreadable.
struct ModifierName {
    uint32_t flag;
    const char* storage;
    const char* shown;
};
// The order of the rows is the order in the stored form.
constexpr ModifierName modifierNames[] = {
    {KeyCombo::Control, "Ctrl", "Ctrl"},
    {KeyCombo::Alt, "Alt", "Alt"},
    {KeyCombo::Shift, "Shift", "Shift"},
    {KeyCombo::Super, "Super", "Super"},
};

struct SpecialKey {
    uint32_t keysym;
    const char* name;
};
// Names for display only: the keypad's key is shown as "Enter" but stored under its keysym name,
// "KP_Enter".
constexpr SpecialKey specialKeys[] = {
    {XKB_KEY_Return, "Return"},   {XKB_KEY_KP_Enter, "Enter"},      {XKB_KEY_BackSpace, "Backspace"},
    {XKB_KEY_Delete, "Delete"},   {XKB_KEY_Home, "Home"},           {XKB_KEY_End, "End"},
    {XKB_KEY_Page_Up, "Page Up"}, {XKB_KEY_Page_Down, "Page Down"}, {XKB_KEY_Escape, "Esc"},
    {XKB_KEY_Help, "Help"},       {XKB_KEY_space, "Space"},         {XKB_KEY_Tab, "Tab"},
    {XKB_KEY_Up, "Up"},           {XKB_KEY_Right, "Right"},         {XKB_KEY_Down, "Down"},
    {XKB_KEY_Left, "Left"},       {XKB_KEY_Insert, "Insert"},
};
} // namespace

QString KeyCombo::toStorageString() const
{
    QStringList parts;
    for (const auto& m : modifierNames)
        if (modifiers & m.flag)
            parts << QString::fromLatin1(m.storage);
    char name[64] = {};
    xkb_keysym_get_name(keysym, name, sizeof name);
    parts << QString::fromUtf8(name);
    return parts.join(QLatin1Char('+'));
}

std::optional<KeyCombo> KeyCombo::fromStorageString(const QString& text)
{
    // The key's name is the last part; "+" itself is stored as "plus".
    const QStringList parts = text.split(QLatin1Char('+'));
    if (parts.isEmpty() || parts.last().isEmpty())
        return std::nullopt;
    KeyCombo combo;
    // Runs over all parts but the last. "Alt+Shift+k" sets 8, then 1, giving modifiers 9. The
    // order does not matter here, but upper and lower case do.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        bool found = false;
        for (const auto& m : modifierNames)
            if (parts[i] == QLatin1String(m.storage)) {
                combo.modifiers |= m.flag;
                found = true;
            }
        // One unknown word rejects the whole text; skipping it would give a shortcut with fewer
        // modifiers than were stored.
        if (!found)
            return std::nullopt;
    }
    // Without flags the name is case-sensitive: "k" and "K" are different keysyms.
    combo.keysym = xkb_keysym_from_name(parts.last().toUtf8().constData(), XKB_KEYSYM_NO_FLAGS);
    if (combo.keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return combo;
}

QString KeyCombo::keyName(uint32_t keysym)
{
    // The table comes first because keys such as Space, Tab and Return also produce a character,
    // which would be blank or unprintable as a name.
    for (const auto& k : specialKeys)
        if (k.keysym == keysym)
            return QString::fromLatin1(k.name);
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35)
        return QStringLiteral("F%1").arg(keysym - XKB_KEY_F1 + 1);
    char utf8[16] = {};
    // The returned size includes the ending null, so "k" gives 2 and a key without a character
    // gives 0. The size test must stay first: at(0) needs a non-empty string.
    if (xkb_keysym_to_utf8(keysym, utf8, sizeof utf8) > 1 && QChar(QString::fromUtf8(utf8).at(0)).isPrint())
        return QString::fromUtf8(utf8).toUpper();
    // What is left are keys without a printable character, such as media keys, shown by their
    // keysym name.
    char name[64] = {};
    xkb_keysym_get_name(keysym, name, sizeof name);
    return QString::fromUtf8(name);
}

QString KeyCombo::description() const
{
    // The desktop's order, the same wherever a shortcut is shown: "Shift+Ctrl+Alt+Super+K".
    static constexpr uint32_t shownOrder[] = {KeyCombo::Shift, KeyCombo::Control, KeyCombo::Alt, KeyCombo::Super};
    // Walks shownOrder and not the table, so Control and Shift with k are stored as "Ctrl+Shift+k"
    // but shown as "Shift+Ctrl+K".
    QStringList parts;
    for (const uint32_t flag : shownOrder)
        if (modifiers & flag)
            for (const auto& m : modifierNames)
                if (m.flag == flag)
                    parts << QString::fromLatin1(m.shown);
    parts << keyName(keysym);
    return parts.join(QLatin1Char('+'));
}

// --- X11

namespace {
constexpr uint16_t kLock = XCB_MOD_MASK_LOCK;
// NumLock sits on Mod2 by convention; the server does not fix it.
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
// The same bits as the KeyCombo::Modifier flags (1, 4, 8 and 64), which lets modifiers pass to X
// unconverted. The lock bits are left out so that they do not affect matching.
constexpr uint16_t kRelevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
} // namespace

struct X11GlobalShortcuts::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<XcbKeymap> keymap;
    std::unique_ptr<QSocketNotifier> notifier;
    struct Grab {
        KeyCombo combo;
        // Kept from the time of the grab, so that ungrabKeys() releases those very keys even after
        // the layout has changed.
        std::vector<uint8_t> keycodes;
    };
    QList<Grab> grabs;
    // Keys whose press was delivered and whose release is pending, by keycode.
    QHash<uint8_t, KeyCombo> down;

    // Several keys can carry one symbol, and all of them are returned. An empty result means that
    // the layout has no key for it.
    std::vector<uint8_t> keycodesFor(uint32_t keysym) const
    {
        auto codes = keymap->keycodesForKeysym(keysym);
        if (codes.empty()) {
            if (auto s = keymap->strokeForKeysym(keysym))
                codes.push_back(s->keycode);
        }
        return codes;
    }

    // The error code of the first grab that failed (XCB_ACCESS: another client holds the
    // key), 0 when every grab succeeded.
    uint8_t grabKeys(const Grab& g)
    {
        uint8_t failure = 0;
        // The server compares modifiers exactly, so each key is grabbed once per lock state: Alt
        // (8) becomes 8, 10, 24 and 26.
        for (uint8_t kc : g.keycodes)
            for (uint16_t extra : {uint16_t(0), kLock, kNumLock, uint16_t(kLock | kNumLock)}) {
                auto cookie = xcb_grab_key_checked(connection, 1, root, uint16_t(g.combo.modifiers) | extra, kc,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                // Waits for the server's answer. The loop continues after a failure, so some grabs
                // may hold when an error is returned and the caller has to undo them.
                if (xcb_generic_error_t* e = xcb_request_check(connection, cookie)) {
                    if (!failure)
                        failure = e->error_code;
                    free(e);
                }
            }
        return failure;
    }

    // Also fits a partly failed grab: the server ignores the release of a combination this client
    // does not hold, and leaves other clients' grabs alone.
    void ungrabKeys(const Grab& g)
    {
        for (uint8_t kc : g.keycodes)
            for (uint16_t extra : {uint16_t(0), kLock, kNumLock, uint16_t(kLock | kNumLock)})
                xcb_ungrab_key(connection, kc, root, uint16_t(g.combo.modifiers) | extra);
        xcb_flush(connection);
    }
};

X11GlobalShortcuts::X11GlobalShortcuts(QObject* parent)
    : GlobalShortcutBackend(parent)
    , d(new Impl)
{
    d->connection = xcb_connect(nullptr, nullptr);
    // Leaves keymap null, so isValid() is false and grab() refuses with a reason.
    if (xcb_connection_has_error(d->connection))
        return;
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->connection)).data->root;
    d->keymap = std::make_unique<XcbKeymap>(d->connection);
    // Detectable auto-repeat: a held key repeats presses only, with one release at the end.
    auto use = xcb_xkb_use_extension_reply(d->connection, xcb_xkb_use_extension(d->connection, 1, 0), nullptr);
    free(use);
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The server accepts this only after the extension was negotiated above. The first flag
    // selects what to change, the second switches it on.
    free(xcb_xkb_per_client_flags_reply(
        d->connection, xcb_xkb_per_client_flags(d->connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->connection), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &X11GlobalShortcuts::readEvents);
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    // Stops event delivery before the socket closes. The keymap was built on the connection, so it
    // is released before the disconnect as well.
    d->notifier.reset();
    if (d->connection) {
        for (const auto& g : d->grabs)
            d->ungrabKeys(g);
        d->keymap.reset();
        xcb_disconnect(d->connection);
    }
    delete d;
}

bool X11GlobalShortcuts::isValid() const
{
    return d->keymap && d->keymap->isValid();
}

bool X11GlobalShortcuts::grab(const KeyCombo& combo)
{
    if (!isValid()) {
        lastGrabError_ = QStringLiteral("the X display cannot be reached");
        return false;
    }
    if (!combo.isValid()) {
        lastGrabError_ = QStringLiteral("it names no key");
        return false;
    }
    // A repeated grab succeeds without a second entry, so one ungrab() is enough to end it.
    for (const auto& g : d->grabs)
        if (g.combo == combo)
            return true;
    Impl::Grab g{combo, d->keycodesFor(combo.keysym)};
    if (g.keycodes.empty()) {
        lastGrabError_ = QStringLiteral("the keyboard layout has no key for it");
        return false;
    }
    // The checks read the connection: events they queued get no notifier wake-up, so they
    // are read here, whether the grab succeeded or not.
    if (const uint8_t failure = d->grabKeys(g)) {
        // Some keys or lock states may have been granted before the failure.
        d->ungrabKeys(g);
        readEvents();
        lastGrabError_ = failure == XCB_ACCESS ? heldByAnotherProgram
                                               : QStringLiteral("the X server refused it (error %1)").arg(failure);
        return false;
    }
    // Added before the events are read, so that a press already in the queue finds its shortcut.
    d->grabs.append(g);
    readEvents();
    return true;
}

void X11GlobalShortcuts::ungrab(const KeyCombo& combo)
{
    for (int i = 0; i < d->grabs.size(); ++i)
        if (d->grabs[i].combo == combo) {
            d->ungrabKeys(d->grabs[i]);
            d->grabs.removeAt(i);
            break;
        }
    // Writing the ungrabs may read the connection too: what it queued is read here.
    readEvents();
    // A key held while its shortcut is switched off gets no release.
    for (auto it = d->down.begin(); it != d->down.end();)
        it = it.value() == combo ? d->down.erase(it) : std::next(it);
}

void X11GlobalShortcuts::readEvents()
{
    if (!d->connection)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(d->connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            // With detectable auto-repeat these presses come without releases between them, so the
            // entry in down stays until the key is let go.
            if (!d->down.contains(e->detail)) { // repeated presses of a held key are ignored
                // Alt with NumLock on arrives as 24 and becomes 8. The comparison is exact:
                // Alt+Shift+K does not trigger a shortcut on Alt+K.
                const uint32_t mods = e->state & kRelevant;
                for (const auto& g : d->grabs)
                    if (g.combo.modifiers == mods
                        && std::find(g.keycodes.begin(), g.keycodes.end(), e->detail) != g.keycodes.end()) {
                        // Recorded before the signal, so a slot that leads back into readEvents()
                        // finds the key already down.
                        d->down.insert(e->detail, g.combo);
                        emit pressed(g.combo);
                        break;
                    }
            }
        } else if (type == XCB_KEY_RELEASE) {
            // Matched by key alone: the modifiers may have been let go first.
            const auto* e = reinterpret_cast<xcb_key_release_event_t*>(event);
            // A release without a delivered press is dropped, for example after ungrab() has
            // cleared the key.
            if (d->down.contains(e->detail)) {
                const KeyCombo combo = d->down.take(e->detail);
                emit released(combo);
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            // The layout changed: grab the keys that now carry the shortcuts.
            d->keymap->reload();
            for (auto& g : d->grabs) {
                // The old keys must be released before their keycodes are overwritten.
                d->ungrabKeys(g);
                // May come out empty. The shortcut then stays in the list without keys and is
                // grabbed again when a later layout has its symbol.
                g.keycodes = d->keycodesFor(g.combo.keysym);
                d->grabKeys(g);
            }
        }
        free(event);
    }
    // Sends ungrabs and other requests still waiting in the output buffer.
    xcb_flush(d->connection);
}

// --- fake

bool FakeGlobalShortcuts::grab(const KeyCombo& combo)
{
    // Refuses with the same text as the real backend does for a key held elsewhere, so tests can
    // check the message.
    if (refused.contains(combo)) {
        lastGrabError_ = heldByAnotherProgram;
        return false;
    }
    if (!grabbed_.contains(combo))
        grabbed_.append(combo);
    return true;
}

void FakeGlobalShortcuts::ungrab(const KeyCombo& combo)
{
    grabbed_.removeAll(combo);
}
bool FakeGlobalShortcuts::isGrabbed(const KeyCombo& combo) const
{
    return grabbed_.contains(combo);
}

void FakeGlobalShortcuts::press(const KeyCombo& combo)
{
    // A combination that is not grabbed gives no signal, so a test notices a missing grab.
    if (isGrabbed(combo))
        emit pressed(combo);
}

void FakeGlobalShortcuts::release(const KeyCombo& combo)
{
    // Needs the grab only, not an earlier press.
    if (isGrabbed(combo))
        emit released(combo);
}
