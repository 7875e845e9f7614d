#pragma once

#include "context/ShortcutRegistrar.h"
#include "platform/x11/FrontApp.h"
#include "platform/x11/KeyInput.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The application's named global shortcuts: their defaults, the key hints of three of
// them, and switching the recording-only ones on and off. Main thread only.
class KeyboardManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool changeModeShortcutSet READ changeModeShortcutSet WRITE setChangeModeShortcutSet NOTIFY
                   changeModeShortcutSetChanged)
    Q_PROPERTY(QString toggleShortcutDescription READ toggleShortcutDescription NOTIFY shortcutDescriptionsChanged)
    Q_PROPERTY(QString cancelShortcutDescription READ cancelShortcutDescription NOTIFY shortcutDescriptionsChanged)
    Q_PROPERTY(
        QString changeModeShortcutDescription READ changeModeShortcutDescription NOTIFY shortcutDescriptionsChanged)
    Q_PROPERTY(bool toggleShortcutInForce READ toggleShortcutInForce NOTIFY shortcutDescriptionsChanged)
public:
    // Names known to the registrar.
    static inline const QString toggleRecording = QStringLiteral("toggleRecording");
    static inline const QString cancelRecording = QStringLiteral("cancelRecording");
    static inline const QString changeMode = QStringLiteral("changeMode");
    static inline const QString navigateUp = QStringLiteral("navigateUp");
    static inline const QString navigateDown = QStringLiteral("navigateDown");
    static inline const QString actionSubmit = QStringLiteral("actionSubmit");
    // Alt with the digit 1 to 9 of the main row, while the mode switcher is shown: stored
    // nowhere, grabbed for as many rows as the switcher has.
    static QString selectModeShortcut(int digit) { return QStringLiteral("selectMode%1").arg(digit); }

    explicit KeyboardManager(ShortcutRegistrar* registrar, QObject* parent = nullptr);

    ShortcutRegistrar* registrar() const { return registrar_; }

    bool changeModeShortcutSet() const;
    void setChangeModeShortcutSet(bool value);
    QString toggleShortcutDescription() const { return toggleDescription_; }
    QString cancelShortcutDescription() const { return cancelDescription_; }
    QString changeModeShortcutDescription() const { return changeModeDescription_; }
    // Whether a key combination of the toggle shortcut is grabbed (its own or the fallback).
    bool toggleShortcutInForce() const { return registrar_->isActive(toggleRecording); }

    // Used for the toggle shortcut while it is the default Alt+Space and the desktop holds
    // that (the window menu of several desktops, a launcher of another): stored nowhere,
    // and shown wherever the shortcut is shown.
    static KeyCombo defaultToggleShortcut();
    static KeyCombo fallbackToggleShortcut();
    // One sentence for an alert about a shortcut whose own combination is not in force:
    // which combination, what it does, why, and what is used instead; "" when it is in force.
    Q_INVOKABLE QString shortcutProblemText(const QString& name) const;

    Q_INVOKABLE void setupShortcuts();
    Q_INVOKABLE void updateShortcutDescriptions();
    Q_INVOKABLE void setNavigationShortcuts();
    Q_INVOKABLE void disableNavigationShortcuts();
    Q_INVOKABLE void enableNavigationShortcuts();
    Q_INVOKABLE void enableSubmitShortcut();
    Q_INVOKABLE void disableSubmitShortcut();
    Q_INVOKABLE void setDefaultToggleShortcut();
    Q_INVOKABLE void setDefaultCancelShortcut();
    Q_INVOKABLE void setDefaultChangeModeShortcut();
    Q_INVOKABLE void enableChangeModeShortcut();
    Q_INVOKABLE void disableChangeModeShortcut();
    Q_INVOKABLE void enableCancelShortcut();
    Q_INVOKABLE void disableCancelShortcut();
    // Grabs Alt+1 up to Alt+rows (at most nine) and releases the others; 0 releases all.
    void setModeDigitShortcuts(int rows);

signals:
    // Alt with a digit was pressed while its grab was on.
    void modeDigitPressed(int digit);
    void changeModeShortcutSetChanged();
    void shortcutDescriptionsChanged();
    // The combination `shortcut` of a named shortcut could not be grabbed, for `reason`;
    // `replacement` is the combination used instead ("" when the shortcut is dead). Sent
    // once per combination and reason, not at each retry.
    void shortcutNotInForce(const QString& name, const QString& shortcut, const QString& reason,
                            const QString& replacement);

private:
    QString effectiveDescription(const QString& name, const QString& unset) const;
    void reportGrabFailure(const QString& name, const KeyCombo& combo, const QString& reason);

    ShortcutRegistrar* registrar_;
    QSet<QString> reported_;
    QString toggleDescription_;
    QString cancelDescription_;
    QString changeModeDescription_;
};

// Shortcut defaults are given as the keys and modifier flags of the original keyboard
// model; one table turns them into X keysyms and modifiers.
namespace MacKeys {
inline constexpr quint64 shiftFlag = 1ull << 17;
inline constexpr quint64 controlFlag = 1ull << 18;
inline constexpr quint64 optionFlag = 1ull << 19;
inline constexpr quint64 commandFlag = 1ull << 20;
// None for a key code outside the table.
std::optional<KeyCombo> toKeyCombo(int keyCode, quint64 flags);
} // namespace MacKeys

// --- simulated key input

// The keystroke with which an application pastes the clipboard.
enum class PasteKeys {
    controlV, // most applications
    controlShiftV, // terminal emulators, which take Ctrl+V as a literal ^V
    shiftInsert, // xterm and URxvt: pastes the primary selection
};
QString describePasteKeys(PasteKeys keys);

// Terminal emulators: by the window class, the desktop entry id, or Categories=TerminalEmulator.
bool isTerminalEmulator(const FrontApplication& app);
PasteKeys pasteKeysFor(const FrontApplication& app);

// Sends the paste keystroke of the front application with the keys of the current
// layout (the key that yields "v"); for Shift+Insert the clipboard's text is first put
// in the primary selection too, and the selection the user had comes back after
// primarySelectionRestoreDelayMs. None, and nothing sent, when the primary selection could
// not be taken: Shift+Insert would paste the user's own selection. Main thread; the layout
// is read again on every call.
std::optional<PasteKeys> simulatePaste();
inline constexpr int primarySelectionRestoreDelayMs = 750;
// The keystroke alone, from any thread.
void sendPasteKeys(PasteKeys keys);
// Sends Ctrl+C with the key that yields "c" in the current layout.
void simulateCopy();

enum class TypingOutcome { typed, pasted, empty, notPasted };

// Types the text with key presses in the current layout, 5 ms between events, on a
// background thread; returns at once. Calls are typed one after the other, never mixed.
// When the layout cannot type a character of the text, the whole text is pasted instead
// (the caller has put it on the clipboard) with the front application's paste keystroke,
// or nothing is sent when that keystroke cannot paste it (notPasted).
// Call on the main thread; done, when given, runs on the main thread.
void typeText(const QString& text, std::function<void(TypingOutcome)> done = {});

// The stroke for one user-perceived character, none when the layout has no key for it.
// A line break ("\n", "\r\n" or "\r") is Shift+Return.
std::optional<KeyInput::Stroke> typingKey(const QString& character);
