/*
 * Registers the application's named global shortcuts with a ShortcutRegistrar, keeps the texts
 * shown for three of them, and sends synthetic key events to the application in front. The
 * constructor sets up the fallback and the digit shortcuts; setupShortcuts then fills in defaults
 * where no combination is stored, and signals from the registrar refresh the texts and report
 * failed grabs. Pasting picks a keystroke from the front application, lends the primary selection
 * when that keystroke reads it, and then sends the chord. Typing runs on a single worker thread,
 * turns the whole text into strokes before the first press, and goes back to the main thread to
 * prepare a paste when a character has no key.
 */
#include "context/KeyboardManager.h"

#include "core/Logging.h"
#include "platform/clipboard/Clipboard.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace MacKeys {

namespace {
// Letters are listed by their lower-case keysyms, so Shift is carried by the modifiers alone and
// not by the keysym.
struct Row {
    int keyCode;
    uint32_t keysym;
};
// The digits have no rows here; the constructor builds their combinations from keysyms directly.
constexpr Row keyTable[] = {
    {49, XKB_KEY_space},     {53, XKB_KEY_Escape},     {36, XKB_KEY_Return}, {48, XKB_KEY_Tab},
    {51, XKB_KEY_BackSpace}, {117, XKB_KEY_Delete},    {126, XKB_KEY_Up},    {125, XKB_KEY_Down},
    {123, XKB_KEY_Left},     {124, XKB_KEY_Right},     {115, XKB_KEY_Home},  {119, XKB_KEY_End},
    {116, XKB_KEY_Page_Up},  {121, XKB_KEY_Page_Down}, {0, XKB_KEY_a},       {11, XKB_KEY_b},
    {8, XKB_KEY_c},          {2, XKB_KEY_d},           {14, XKB_KEY_e},      {3, XKB_KEY_f},
    {5, XKB_KEY_g},          {4, XKB_KEY_h},           {34, XKB_KEY_i},      {38, XKB_KEY_j},
    {40, XKB_KEY_k},         {37, XKB_KEY_l},          {46, XKB_KEY_m},      {45, XKB_KEY_n},
    {31, XKB_KEY_o},         {35, XKB_KEY_p},          {12, XKB_KEY_q},      {15, XKB_KEY_r},
    {1, XKB_KEY_s},          {17, XKB_KEY_t},          {32, XKB_KEY_u},      {9, XKB_KEY_v},
    {13, XKB_KEY_w},         {7, XKB_KEY_x},           {16, XKB_KEY_y},      {6, XKB_KEY_z},
};
} // namespace

// Looks the key up from the top of the table and translates the flags one by one. For example, key
// code 40 with shiftFlag and optionFlag finds XKB_KEY_k and gives Shift and Alt.
std::optional<KeyCombo> toKeyCombo(int keyCode, quint64 flags)
{
    for (const auto& row : keyTable)
        if (row.keyCode == keyCode) {
            KeyCombo combo{row.keysym, 0};
            if (flags & shiftFlag)
                combo.modifiers |= KeyCombo::Shift;
            if (flags & optionFlag)
                combo.modifiers |= KeyCombo::Alt;
            // Both flags end up as Control, so a combination with either or both of them gives the
            // same result.
            if (flags & (controlFlag | commandFlag))
                combo.modifiers |= KeyCombo::Control;
            return combo;
        }
    return std::nullopt;
}

} // namespace MacKeys

// The registrar must not be null, as it is used at once, and it must outlive this object, which
// keeps only the plain pointer.
KeyboardManager::KeyboardManager(ShortcutRegistrar* registrar, QObject* parent)
    : QObject(parent)
    , registrar_(registrar)
{
    connect(registrar_, &ShortcutRegistrar::grabFailed, this, &KeyboardManager::reportGrabFailure);
    // Only these three names have a text to refresh; changes to the navigation and digit shortcuts
    // are ignored here.
    connect(registrar_, &ShortcutRegistrar::activeShortcutChanged, this, [this](const QString& name) {
        if (name == toggleRecording || name == cancelRecording || name == changeMode)
            updateShortcutDescriptions();
    });
    registrar_->setFallback(toggleRecording, defaultToggleShortcut(), fallbackToggleShortcut());
    for (int digit = 1; digit <= 9; ++digit) {
        const QString name = selectModeShortcut(digit);
        // Switched off before it gets a combination, so the digits stay off until
        // setModeDigitShortcuts asks for them.
        registrar_->disable({name});
        // The digit keysyms are consecutive: digit 3 gives XKB_KEY_1 + 2, which is XKB_KEY_3.
        registrar_->setTransientShortcut(name, KeyCombo{uint32_t(XKB_KEY_1 + digit - 1), KeyCombo::Alt});
        registrar_->onKeyDown(name, [this, digit] { emit modeDigitPressed(digit); });
    }
}

// Splits the nine digits into two lists. With rows = 3, digits 1 to 3 are enabled and 4 to 9
// disabled; a value above 9 enables all nine, and zero or less enables none.
void KeyboardManager::setModeDigitShortcuts(int rows)
{
    QStringList on, off;
    for (int digit = 1; digit <= 9; ++digit)
        (digit <= rows ? on : off) << selectModeShortcut(digit);
    registrar_->disable(off);
    registrar_->enable(on);
}

// The dereference relies on key code 49 having a row in keyTable; without that row the optional
// would be empty.
KeyCombo KeyboardManager::defaultToggleShortcut()
{
    return *MacKeys::toKeyCombo(49, MacKeys::optionFlag);
}
KeyCombo KeyboardManager::fallbackToggleShortcut()
{
    return *MacKeys::toKeyCombo(49, MacKeys::optionFlag | MacKeys::controlFlag);
}

// Reports a failed grab once for each different set of name, combination, reason and replacement.
// A retry that fails in the same way stays silent, but the same failure with another replacement
// is reported again. The set is not cleared while this object lives.
void KeyboardManager::reportGrabFailure(const QString& name, const KeyCombo& combo, const QString& reason)
{
    const auto replacement = registrar_->activeShortcut(name);
    const QString key = name + QLatin1Char('\n') + combo.toStorageString() + QLatin1Char('\n') + reason
        + QLatin1Char('\n') + (replacement ? replacement->toStorageString() : QString());
    if (reported_.contains(key))
        return;
    reported_.insert(key);
    emit shortcutNotInForce(name, combo.description(), reason, replacement ? replacement->description() : QString());
}

// The text is empty when no failure is recorded or no combination is stored. A replacement in use
// adds a second sentence.
QString KeyboardManager::shortcutProblemText(const QString& name) const
{
    const QString reason = registrar_->failureReason(name);
    const auto combo = registrar_->shortcut(name);
    if (reason.isEmpty() || !combo)
        return QString();
    static const QHash<QString, QString> purposes{{toggleRecording, QStringLiteral("start and stop recording")},
                                                  {cancelRecording, QStringLiteral("cancel the recording")},
                                                  {changeMode, QStringLiteral("change the mode")}};
    // A name without an entry stands for itself in the text, unless the loop below recognises it
    // as one of the digit shortcuts.
    QString purpose = purposes.value(name, name);
    for (int digit = 1; digit <= 9; ++digit)
        if (name == selectModeShortcut(digit))
            purpose = QStringLiteral("choose mode %1 in the mode switcher").arg(digit);
    QString text = QStringLiteral("The shortcut %1 (%2) does not work: %3.").arg(combo->description(), purpose, reason);
    if (const auto replacement = registrar_->activeShortcut(name))
        text += QStringLiteral(" %1 is used instead.").arg(replacement->description());
    return text;
}

// The order of the tests decides what is shown: the combination really in force comes first, which
// may be the fallback, then nothing for a failed one, then the stored one, and last the given
// text.
QString KeyboardManager::effectiveDescription(const QString& name, const QString& unset) const
{
    if (const auto active = registrar_->activeShortcut(name))
        return active->description();
    if (!registrar_->failureReason(name).isEmpty())
        return QString(); // not in force: no key is shown for it
    // Neither active nor failed: the stored combination is still shown.
    const auto stored = registrar_->shortcut(name);
    return stored ? stored->description() : unset;
}

bool KeyboardManager::changeModeShortcutSet() const
{
    return UserDefaults::current().boolValue(QString::fromLatin1(SettingsKey::changeModeShortcutSet));
}

// An unchanged value is neither written nor announced, so the signal stands for a real change.
void KeyboardManager::setChangeModeShortcutSet(bool value)
{
    if (value == changeModeShortcutSet())
        return;
    UserDefaults::current().setValue(QString::fromLatin1(SettingsKey::changeModeShortcutSet), value);
    emit changeModeShortcutSetChanged();
}

// Stored combinations are left as they are. Toggle and cancel get their default whenever they have
// none, but change mode gets it only while its flag is false. Once the flag is true, a change-mode
// shortcut that was removed stays removed on later calls.
void KeyboardManager::setupShortcuts()
{
    if (!registrar_->shortcut(toggleRecording))
        setDefaultToggleShortcut();
    if (!registrar_->shortcut(cancelRecording))
        setDefaultCancelShortcut();
    if (!registrar_->shortcut(changeMode) && !changeModeShortcutSet()) {
        setDefaultChangeModeShortcut();
        setChangeModeShortcutSet(true);
    }
    setNavigationShortcuts();
    // Comes last, so that the texts include the defaults set above.
    updateShortcutDescriptions();
}

// The literal texts are used when nothing is stored and nothing failed; they repeat the defaults
// of the setDefault functions and have to change together with them. The signal is sent even when
// no text differs, because toggleShortcutInForce is announced by it too.
void KeyboardManager::updateShortcutDescriptions()
{
    toggleDescription_ = effectiveDescription(toggleRecording, QStringLiteral("Alt+Space"));
    cancelDescription_ = effectiveDescription(cancelRecording, QStringLiteral("Esc"));
    changeModeDescription_ = effectiveDescription(changeMode, QStringLiteral("Shift+Alt+K"));
    emit shortcutDescriptionsChanged();
}

// Written on every call, whatever was stored before. These keys have no modifiers, so while they
// are grabbed other programs do not get Up, Down and Return.
void KeyboardManager::setNavigationShortcuts()
{
    registrar_->setShortcut(navigateUp, MacKeys::toKeyCombo(126, 0));
    registrar_->setShortcut(navigateDown, MacKeys::toKeyCombo(125, 0));
    registrar_->setShortcut(actionSubmit, MacKeys::toKeyCombo(36, 0));
}

void KeyboardManager::disableNavigationShortcuts()
{
    registrar_->disable({navigateDown, navigateUp, actionSubmit});
}
void KeyboardManager::enableNavigationShortcuts()
{
    registrar_->enable({navigateDown, navigateUp, actionSubmit});
}
// actionSubmit also belongs to the navigation set, so the navigation functions override what was
// chosen here: enabling navigation switches submit on again after disableSubmitShortcut.
void KeyboardManager::enableSubmitShortcut()
{
    registrar_->enable({actionSubmit});
}
void KeyboardManager::disableSubmitShortcut()
{
    registrar_->disable({actionSubmit});
}
void KeyboardManager::setDefaultToggleShortcut()
{
    registrar_->setShortcut(toggleRecording, defaultToggleShortcut());
}
void KeyboardManager::setDefaultCancelShortcut()
{
    registrar_->setShortcut(cancelRecording, MacKeys::toKeyCombo(53, 0));
}
void KeyboardManager::setDefaultChangeModeShortcut()
{
    registrar_->setShortcut(changeMode, MacKeys::toKeyCombo(40, MacKeys::shiftFlag | MacKeys::optionFlag));
}
void KeyboardManager::enableChangeModeShortcut()
{
    registrar_->enable({changeMode});
}
void KeyboardManager::disableChangeModeShortcut()
{
    registrar_->disable({changeMode});
}
void KeyboardManager::enableCancelShortcut()
{
    registrar_->enable({cancelRecording});
}
void KeyboardManager::disableCancelShortcut()
{
    registrar_->disable({cancelRecording});
}

// --- simulated key input

namespace {

// Presses the modifiers in order, then the key, and lets go in the reverse order.
void sendChord(const std::vector<uint8_t>& modifiers, uint8_t key)
{
    KeyInput& input = KeyInput::current();
    for (uint8_t m : modifiers)
        input.post(m, true);
    input.post(key, true);
    input.post(key, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        input.post(*it, false);
    input.flush();
}

// The layout is read again before the lookups, since the key that yields a keysym depends on it.
// The fallback keycodes serve only when the layout gives no answer.
void sendWithControl(uint32_t keysym, uint8_t fallbackKeycode)
{
    KeyInput& input = KeyInput::current();
    input.refreshLayout();
    sendChord({input.controlKeycode().value_or(37)}, input.keycodeForKeysym(keysym).value_or(fallbackKeycode));
}

// Entries of both sets must be in lower case, because hasAnyName lowers the application's names
// before it looks them up.
const QSet<QString> selectionPasteTerminals{"xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode", "urxvt-256color"};
const QSet<QString> terminalClasses{"gnome-terminal",
                                    "gnome-terminal-server",
                                    "org.gnome.terminal",
                                    "konsole",
                                    "org.kde.konsole",
                                    "xfce4-terminal",
                                    "kitty",
                                    "alacritty",
                                    "foot",
                                    "footclient",
                                    "tilix",
                                    "com.gexperts.tilix",
                                    "terminator",
                                    "wezterm",
                                    "org.wezfurlong.wezterm"};

// One match among the three names is enough, but it has to be the whole name, not a part of it.
bool hasAnyName(const FrontApplication& app, const QSet<QString>& names)
{
    return names.contains(app.wmClassName.toLower()) || names.contains(app.wmClassInstance.toLower())
        || names.contains(app.identifier.toLower());
}

// Created on first use and never deleted, so no destructor waits at exit for text still being
// typed. The expiry timeout of -1 keeps the thread alive between calls.
QThreadPool& typingPool()
{
    // One thread: each call is typed to the end before the next begins.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Cuts the text at grapheme boundaries, so a letter with its combining accent stays in one piece,
// and so does "\r\n". The text "a\r\nb" gives three pieces, and an empty text gives none.
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

// Blocks the calling thread, so it belongs on the typing thread. A character without modifiers
// takes two pauses, 10 ms, and one with a single modifier takes four, 20 ms.
void keyEventPause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

QString describePasteKeys(PasteKeys keys)
{
    switch (keys) {
    case PasteKeys::controlV: return QStringLiteral("Ctrl+V");
    case PasteKeys::controlShiftV: return QStringLiteral("Ctrl+Shift+V");
    case PasteKeys::shiftInsert: return QStringLiteral("Shift+Insert");
    }
    return QString();
}

// The category catches terminal emulators that neither list names.
bool isTerminalEmulator(const FrontApplication& app)
{
    return hasAnyName(app, selectionPasteTerminals) || hasAnyName(app, terminalClasses)
        || app.categories.contains(QStringLiteral("TerminalEmulator"));
}

PasteKeys pasteKeysFor(const FrontApplication& app)
{
    // Has to be tested first: these programs also count as terminal emulators and would otherwise
    // get Ctrl+Shift+V.
    if (hasAnyName(app, selectionPasteTerminals))
        return PasteKeys::shiftInsert;
    return isTerminalEmulator(app) ? PasteKeys::controlShiftV : PasteKeys::controlV;
}

// Sends the keys only. For shiftInsert the text must already be in the primary selection, which
// preparePaste takes care of.
void sendPasteKeys(PasteKeys keys)
{
    KeyInput& input = KeyInput::current();
    input.refreshLayout();
    const uint8_t control = input.controlKeycode().value_or(37);
    const uint8_t shift = input.shiftKeycode().value_or(50);
    switch (keys) {
    case PasteKeys::controlV: sendChord({control}, input.keycodeForKeysym(XKB_KEY_v).value_or(55)); break;
    case PasteKeys::controlShiftV: sendChord({control, shift}, input.keycodeForKeysym(XKB_KEY_v).value_or(55)); break;
    case PasteKeys::shiftInsert: sendChord({shift}, input.keycodeForKeysym(XKB_KEY_Insert).value_or(118)); break;
    }
}

namespace {
// The primary selection lent to Shift+Insert pastes: the user's own comes back once the
// terminal has read the last of them, unless someone selected anew in the meantime. Pastes
// that follow each other within the delay lend it on the same loan, so the selection that
// comes back is the user's, never an earlier result.
struct PrimaryLoan {
    std::optional<ClipboardSnapshot> saved; // the user's selection, while lent
    QTimer timer;
};

// Built on first use and never deleted. The timer belongs to the thread of that first call and
// needs its event loop, so the call has to come from the main thread.
PrimaryLoan& primaryLoan()
{
    static PrimaryLoan* loan = [] {
        auto* l = new PrimaryLoan;
        l->timer.setSingleShot(true);
        l->timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&l->timer, &QTimer::timeout, [l] {
            Clipboard& clipboard = Clipboard::current();
            // When another program owns the selection by now, the user has selected something new,
            // and restoring would overwrite it.
            if (l->saved && clipboard.ownsPrimary())
                clipboard.restorePrimary(*l->saved);
            // Dropped in either case, so that the next loan saves the selection afresh.
            l->saved.reset();
        });
        return l;
    }();
    return *loan;
}

// False when the selection could not be lent: the keystroke would paste the user's
// selection.
bool lendPrimarySelection()
{
    Clipboard& clipboard = Clipboard::current();
    // An example with two pastes: the first, at 0 ms, saves the user's selection; the second, at
    // 300 ms, finds the loan still running and keeps that copy. The timer starts over, so the
    // user's selection returns at 1050 ms.
    PrimaryLoan& loan = primaryLoan();
    // While lent and still this program's, the selection holds an earlier result.
    if (!loan.saved || !clipboard.ownsPrimary())
        loan.saved = clipboard.savePrimary();
    if (!clipboard.setPrimaryText(clipboard.text())) {
        qCWarning(lcContext).noquote() << "Could not set the primary selection for the paste";
        // A running timer means an earlier loan is still to be paid back and needs the saved copy;
        // without one the copy has no further use.
        if (!loan.timer.isActive())
            loan.saved.reset();
        return false;
    }
    // Starting a timer that already runs restarts it, so the delay counts from the latest paste.
    loan.timer.start(primarySelectionRestoreDelayMs);
    return true;
}

// The keystroke for the front application; Shift+Insert pastes the primary selection,
// so the clipboard's text goes there as well, for the time of the paste. None when it
// could not go there. Main thread.
std::optional<PasteKeys> preparePaste()
{
    const auto front = FrontAppProvider::current().frontmostApplication();
    const PasteKeys keys = front ? pasteKeysFor(*front) : PasteKeys::controlV;
    // The selection is lent only for Shift+Insert; the other keystrokes leave it untouched.
    // Without a front application, Ctrl+V is assumed.
    if (keys == PasteKeys::shiftInsert && !lendPrimarySelection())
        return std::nullopt;
    if (keys != PasteKeys::controlV)
        qCInfo(lcContext).noquote() << "Pasting into the terminal" << (front ? front->identifier : QString()) << "with"
                                    << describePasteKeys(keys);
    return keys;
}
} // namespace

std::optional<PasteKeys> simulatePaste()
{
    // The selection has to be in place before the keystroke goes out, since the terminal reads it
    // in answer to the keys.
    const auto keys = preparePaste();
    if (keys)
        sendPasteKeys(*keys);
    return keys;
}

void simulateCopy()
{
    sendWithControl(XKB_KEY_c, 54);
}

// Looks the character up in the layout as last read and does not refresh it, so the caller has to
// call refreshLayout first, as typeText does.
std::optional<KeyInput::Stroke> typingKey(const QString& character)
{
    KeyInput& input = KeyInput::current();
    if (character == QLatin1String("\n") || character == QLatin1String("\r\n") || character == QLatin1String("\r")) {
        auto stroke = input.strokeForKeysym(XKB_KEY_Return);
        const auto shift = input.shiftKeycode();
        if (!stroke || !shift)
            return std::nullopt;
        // Shift goes to the front of the list, so it is pressed before any other modifier of the
        // stroke and released after them.
        stroke->modifierKeys.insert(stroke->modifierKeys.begin(), *shift);
        return stroke;
    }
    // Counts code points and not UTF-16 units: a character stored as a surrogate pair counts as
    // one and goes on to the lookup, while "e" with a separate combining accent counts as two and
    // has no stroke.
    const QList<uint> codePoints = character.toUcs4();
    if (codePoints.size() != 1 || QChar::category(char32_t(codePoints[0])) == QChar::Other_Control)
        return std::nullopt; // combined characters, tabs and other controls have no key of their own
    const uint32_t keysym = xkb_utf32_to_keysym(codePoints[0]);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return input.strokeForKeysym(keysym);
}

void typeText(const QString& text, std::function<void(TypingOutcome)> done)
{
    // Queues the outcome to the main thread, so done does not run inside typeText, not even for an
    // empty text.
    auto finish = [done](TypingOutcome outcome) {
        if (done)
            QMetaObject::invokeMethod(
                qApp, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    };
    typingPool().start([text, finish] {
        if (text.isEmpty()) {
            finish(TypingOutcome::empty);
            return;
        }
        KeyInput& input = KeyInput::current();
        // Read when this text's turn comes and not when typeText was called, so a layout switched
        // while it was queued is taken into account.
        input.refreshLayout();
        // All strokes are worked out before the first key is pressed. If the last character of a
        // text has no key, nothing has been typed yet, and pasting the whole text does not repeat
        // its beginning.
        std::vector<KeyInput::Stroke> strokes;
        for (const QString& character : graphemes(text)) {
            auto stroke = typingKey(character);
            if (!stroke) {
                qCInfo(lcContext).noquote()
                    << "Typing: a character has no key in the current keyboard layout; pasting instead";
                std::optional<PasteKeys> keys;
                // The clipboard and the restore timer belong to the main thread. The call blocks
                // until preparePaste has returned, which keeps the reference to keys valid; for
                // the same reason the main thread must not wait for this pool, or both would wait
                // forever.
                QMetaObject::invokeMethod(
                    qApp, [&keys] { keys = preparePaste(); }, Qt::BlockingQueuedConnection);
                if (keys)
                    sendPasteKeys(*keys);
                finish(keys ? TypingOutcome::pasted : TypingOutcome::notPasted);
                return;
            }
            strokes.push_back(std::move(*stroke));
        }
        // Each event gets its own pause. A capital "A" that needs Shift becomes Shift down, key
        // down, key up, Shift up.
        for (const auto& stroke : strokes) {
            for (uint8_t m : stroke.modifierKeys) {
                input.post(m, true);
                keyEventPause();
            }
            input.post(stroke.keycode, true);
            keyEventPause();
            input.post(stroke.keycode, false);
            keyEventPause();
            for (auto it = stroke.modifierKeys.rbegin(); it != stroke.modifierKeys.rend(); ++it) {
                input.post(*it, false);
                keyEventPause();
            }
        }
        input.flush();
        finish(TypingOutcome::typed);
    });
}
