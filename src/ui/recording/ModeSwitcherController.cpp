/*
 * Tracks which mode row is highlighted and turns navigation, submit and Alt+digit input into a
 * selected signal carrying the mode's key. Switching it active connects it to the notification
 * hub, installs an application event filter and asks the keyboard manager for digit grabs;
 * switching it inactive undoes these. Digit presses from the grabs and from the filter meet in
 * chooseDigit.
 */
#include "ui/recording/ModeSwitcherController.h"

#include "core/Notifications.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>

ModeSwitcherController::ModeSwitcherController(QObject* parent)
    : QObject(parent)
{
}

// Gives back the desktop grabs and the event filter while the members they use still exist.
ModeSwitcherController::~ModeSwitcherController()
{
    setActive(false);
}

// Holds the range check for submit and chooseDigit, so both may pass any index, including -1.
std::optional<QString> ModeSwitcherController::keyAt(int index) const
{
    if (!modes_ || index < 0 || index >= modes_->count())
        return std::nullopt;
    return modes_->modeAt(index).key;
}

void ModeSwitcherController::setModes(ModeListModel* modes)
{
    if (modes == modes_)
        return;
    if (modes_)
        disconnect(modes_, nullptr, this, nullptr);
    modes_ = modes;
    if (modes_)
        connect(modes_, &ModeListModel::countChanged, this, &ModeSwitcherController::updateDigitGrabs);
    emit modesChanged();
    // The new list may differ in length without emitting countChanged, so the grabs are recomputed
    // here.
    updateDigitGrabs();
}

void ModeSwitcherController::setKeyboard(KeyboardManager* keyboard)
{
    if (keyboard == keyboard_)
        return;
    if (keyboard_) {
        disconnect(keyboard_, nullptr, this, nullptr);
        if (grabbedRows_ > 0)
            keyboard_->setModeDigitShortcuts(0);
        // With the old count kept, updateDigitGrabs would find nothing changed and the new manager
        // would get no grabs.
        grabbedRows_ = 0;
    }
    keyboard_ = keyboard;
    if (keyboard_)
        connect(keyboard_, &KeyboardManager::modeDigitPressed, this, [this](int digit) {
            if (active_)
                chooseDigit(digit);
        });
    emit keyboardChanged();
    updateDigitGrabs();
}

void ModeSwitcherController::updateDigitGrabs()
{
    // Only digits 1 to 9 can name a row: 4 modes give 4 grabs, 12 give 9, and an inactive switcher
    // gives 0, which releases them.
    const int rows = active_ && modes_ ? std::min(modes_->count(), 9) : 0;
    if (!keyboard_ || rows == grabbedRows_)
        return;
    grabbedRows_ = rows;
    keyboard_->setModeDigitShortcuts(rows);
}

std::optional<int> ModeSwitcherController::digitOf(const QKeyEvent& event)
{
    if (event.modifiers() & Qt::KeypadModifier)
        return std::nullopt;
    const quint32 code = event.nativeScanCode();
    // A key code that is present decides alone, so the digit row works on layouts where it types
    // symbols unshifted. Code 10 sits at index 1 and gives digit 1; code 19 gives 0.
    if (code != 0) {
        for (int digit = 0; digit < 10; ++digit)
            if (quint32(kDigitKeyCodes[digit]) == code)
                return digit;
        return std::nullopt;
    }
    if (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9)
        return event.key() - Qt::Key_0;
    return std::nullopt;
}

void ModeSwitcherController::setActive(bool active)
{
    if (active == active_)
        return;
    // Set before updateDigitGrabs runs, which reads it to choose between grabbing and releasing.
    active_ = active;
    if (active) {
        setHoverIndex(0);
        QCoreApplication::instance()->installEventFilter(this);
        // Serves as the context of the three hub connections, so deleting it cuts them together.
        observers_ = new QObject(this);
        QObject::connect(&Notifications::hub(), &Notifications::navigateUp, observers_, [this] { navigateUp(); });
        QObject::connect(&Notifications::hub(), &Notifications::navigateDown, observers_, [this] { navigateDown(); });
        QObject::connect(&Notifications::hub(), &Notifications::actionSubmit, observers_, [this] { submit(); });
    } else {
        // The application object may already be gone when this runs during shutdown.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        delete observers_;
        observers_ = nullptr;
    }
    updateDigitGrabs();
    emit activeChanged();
}

// Rebuilds the whole map, which also clears rows that the pointer had marked. An index outside the
// list is stored but highlights nothing.
void ModeSwitcherController::setHoverIndex(int index)
{
    hoverIndex_ = index;
    QVariantMap states;
    const QList<Mode> list = modes_ ? modes_->modes() : QList<Mode>();
    for (const Mode& mode : list)
        states.insert(mode.key, false);
    if (index >= 0 && index < list.size())
        states.insert(list.at(index).key, true);
    hoverStates_ = states;
    emit hoverChanged();
}

// Leaves hoverIndex_ alone, so submit still chooses the keyboard's row and two rows can be
// highlighted at once.
void ModeSwitcherController::setRowHovered(const QString& key, bool hovered)
{
    hoverStates_.insert(key, hovered);
    emit hoverChanged();
}

void ModeSwitcherController::navigateUp()
{
    const int n = modes_ ? modes_->count() : 0;
    if (n == 0)
        return;
    int index = hoverIndex_ - 1;
    // Wraps to the last row, also from an index left beyond a shrunken list: with 4 rows, both 0
    // and 6 lead to 3.
    if (index < 0 || index >= n)
        index = n - 1;
    setHoverIndex(index);
}

void ModeSwitcherController::navigateDown()
{
    const int n = modes_ ? modes_->count() : 0;
    if (n == 0)
        return;
    int index = hoverIndex_ + 1;
    if (index >= n || index < 0)
        index = 0;
    setHoverIndex(index);
}

void ModeSwitcherController::submit()
{
    // A highlight left behind by a shrinking list chooses nothing.
    if (const auto key = keyAt(hoverIndex_))
        emit selected(*key);
}

bool ModeSwitcherController::handleKeyPress(const QKeyEvent& event)
{
    const std::optional<int> digit = digitOf(event);
    if (!digit || !(event.modifiers() & Qt::AltModifier))
        return false;
    return chooseDigit(*digit); // no row carries this number: the press goes on
}

bool ModeSwitcherController::chooseDigit(int digit)
{
    // Digit 1 is row 0; digit 0 becomes -1, which keyAt rejects, so Alt+0 is not consumed.
    const auto key = keyAt(digit - 1);
    if (!key)
        return false;
    emit selected(*key);
    return true;
}

bool ModeSwitcherController::eventFilter(QObject* watched, QEvent* event)
{
    // Each key press reaches the filter once per receiver in the delivery chain; only
    // the window's own delivery counts.
    if (event->type() == QEvent::KeyPress && watched->isWindowType())
        return handleKeyPress(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}
