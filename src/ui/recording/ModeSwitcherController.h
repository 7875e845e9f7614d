#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "context/KeyboardManager.h"
#include "modes/ModeListModel.h"

class QKeyEvent;

// Keyboard and pointer state of the mode switcher: the highlighted rows, navigation by
// navigateUp / navigateDown / actionSubmit, and Alt with a digit of the main keyboard
// row while the switcher is on screen: grabbed from the desktop through the keyboard
// manager, as another program has the focus, and caught application-wide as well. It
// reports a choice through selected(key) and never changes the active mode itself.
class ModeSwitcherController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeListModel* modes READ modes WRITE setModes NOTIFY modesChanged)
    Q_PROPERTY(int hoverIndex READ hoverIndex NOTIFY hoverChanged)
    Q_PROPERTY(QVariantMap hoverStates READ hoverStates NOTIFY hoverChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // Grabs Alt+digit for the rows while active; none: only the application's own keys.
    Q_PROPERTY(KeyboardManager* keyboard READ keyboard WRITE setKeyboard NOTIFY keyboardChanged)
public:
    explicit ModeSwitcherController(QObject* parent = nullptr);
    ~ModeSwitcherController() override;

    // X11 key codes of the digits 0 to 9 on the main row (not the keypad).
    static constexpr int kDigitKeyCodes[10] = {19, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The digit of a key press on the main row, from its key code (or, without one, from
    // its key); none for any other key and for keypad keys.
    static std::optional<int> digitOf(const QKeyEvent& event);

    ModeListModel* modes() const { return modes_; }
    void setModes(ModeListModel* modes);
    int hoverIndex() const { return hoverIndex_; }
    QVariantMap hoverStates() const { return hoverStates_; }
    bool isActive() const { return active_; }
    KeyboardManager* keyboard() const { return keyboard_; }
    void setKeyboard(KeyboardManager* keyboard);
    // On screen: highlights the first row, installs the key filter and the observers.
    void setActive(bool active);

    Q_INVOKABLE void setHoverIndex(int index);
    Q_INVOKABLE void setRowHovered(const QString& key, bool hovered);
    Q_INVOKABLE void navigateUp();
    Q_INVOKABLE void navigateDown();
    Q_INVOKABLE void submit();
    // Alt + digit: chooses row digit - 1 and consumes the press; false (the press goes
    // on) for every other key and when no row carries that number.
    bool handleKeyPress(const QKeyEvent& event);

signals:
    void modesChanged();
    void hoverChanged();
    void activeChanged();
    void keyboardChanged();
    void selected(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The key of the row at a position; none outside the list.
    std::optional<QString> keyAt(int index) const;
    // Alt+digit: chooses row digit - 1; false when no row carries that number.
    bool chooseDigit(int digit);
    // The desktop grabs of Alt+digit follow whether the switcher is on screen and its rows.
    void updateDigitGrabs();

    QPointer<ModeListModel> modes_;
    int hoverIndex_ = 0;
    QVariantMap hoverStates_;
    bool active_ = false;
    QObject* observers_ = nullptr;
    QPointer<KeyboardManager> keyboard_;
    int grabbedRows_ = 0;
};
