#pragma once

#include "context/ShortcutRegistrar.h"
#include "platform/x11/KeyInput.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The application's named global shortcuts: their defaults, the key hints of three of
// them, and switching the recording-only ones on and off. Main thread only.
class KeyboardManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool changeModeShortcutSet READ changeModeShortcutSet WRITE setChangeModeShortcutSet NOTIFY changeModeShortcutSetChanged)
    Q_PROPERTY(QString toggleShortcutDescription READ toggleShortcutDescription NOTIFY shortcutDescriptionsChanged)
    Q_PROPERTY(QString cancelShortcutDescription READ cancelShortcutDescription NOTIFY shortcutDescriptionsChanged)
    Q_PROPERTY(QString changeModeShortcutDescription READ changeModeShortcutDescription NOTIFY shortcutDescriptionsChanged)
public:
    // Names known to the registrar.
    static inline const QString toggleRecording = QStringLiteral("toggleRecording");
    static inline const QString cancelRecording = QStringLiteral("cancelRecording");
    static inline const QString changeMode = QStringLiteral("changeMode");
    static inline const QString navigateUp = QStringLiteral("navigateUp");
    static inline const QString navigateDown = QStringLiteral("navigateDown");
    static inline const QString actionSubmit = QStringLiteral("actionSubmit");

    explicit KeyboardManager(ShortcutRegistrar* registrar, QObject* parent = nullptr);

    ShortcutRegistrar* registrar() const { return registrar_; }

    bool changeModeShortcutSet() const;
    void setChangeModeShortcutSet(bool value);
    QString toggleShortcutDescription() const { return toggleDescription_; }
    QString cancelShortcutDescription() const { return cancelDescription_; }
    QString changeModeShortcutDescription() const { return changeModeDescription_; }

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

    // Name of a key for hints: "Return", "Esc", "Space", "F5", or what the key types.
    static QString keyName(uint32_t keysym) { return KeyCombo::keyName(keysym); }
    static QString currentLayoutName() { return KeyInput::shared().layoutName(); }

signals:
    void changeModeShortcutSetChanged();
    void shortcutDescriptionsChanged();

private:
    ShortcutRegistrar* registrar_;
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

// Sends Ctrl+V (Ctrl+C) with the key that yields "v" ("c") in the current layout.
// Synchronous; the layout is read again on every call.
void simulatePaste();
void simulateCopy();

enum class TypingOutcome { typed, pasted, empty };

// Types the text with key presses in the current layout, 5 ms between events, on a
// background thread; returns at once. Calls are typed one after the other, never mixed.
// When the layout cannot type a character of the text, the whole text is pasted instead
// (the caller has put it on the clipboard). done, when given, runs on the main thread.
void typeText(const QString& text, std::function<void(TypingOutcome)> done = {});

// The stroke for one user-perceived character, none when the layout has no key for it.
// A line break ("\n", "\r\n" or "\r") is Shift+Return.
std::optional<KeyInput::Stroke> typingKey(const QString& character);
