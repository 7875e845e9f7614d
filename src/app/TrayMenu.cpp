/*
 * Turns the dictation's state into a tray icon and fills one reused menu whose items mostly end in
 * signals; Quit goes to the application and the update item to UpdateManager. rebuild() redraws
 * the icon and refills the menu from the current modes, shortcut and settings, so a change in
 * those shows only after another call. showState() picks the icon and decides on the chime by
 * comparing with chimedState_. The status item may be null: the menu is still built, but no icon
 * is set and no chime is requested.
 */
#include "app/TrayMenu.h"

#include "app/UpdateManager.h"
#include "core/BundleInfo.h"
#include "core/Logging.h"
#include "dictation/DictationPorts.h"
#include "dictation/WhisperState.h"
#include "engines/Language.h"
#include "modes/ModeManager.h"
#include "platform/statusitem/StatusItem.h"
#include "settings/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>

namespace sayloft::app {

TrayMenu::TrayMenu(StatusItem* statusItem, ModeManager& modes, ShortcutsPort& shortcuts, UpdateManager& updates,
                   const WhisperState& dictation, QObject* parent)
    : QObject(parent)
    , statusItem_(statusItem)
    , modes_(modes)
    , shortcuts_(shortcuts)
    , updates_(updates)
    , dictation_(dictation)
{
    completeIconTimer_.setSingleShot(true);
    completeIconTimer_.setInterval(4000);
    // The state is read again when the timer fires: if a new recording began within the 4000 ms,
    // its icon has to stay.
    connect(&completeIconTimer_, &QTimer::timeout, this, [this] {
        if (dictation_.currentState() == RecordingState::Complete)
            showIdle();
    });
    if (statusItem_) {
        connect(statusItem_, &StatusItem::leftClicked, this, [this] {
            qCDebug(lcApp).noquote() << "Toggle recording menubar click";
            emit toggleRecordingRequested();
        });
        connect(statusItem_, &StatusItem::rightClicked, this, [this] { statusItem_->popUpMenu(&menu_); });
    }
}

void TrayMenu::showIdle()
{
    if (statusItem_)
        statusItem_->setIcon(QStringLiteral("Icon"));
}

void TrayMenu::showState(bool stateChanged)
{
    if (!statusItem_)
        return;
    // chimedState_ moves only on a reported change. If rebuild() redraws at Complete before the
    // change is reported, chimedState_ still holds, say, Processing, so the later showState(true)
    // chimes; a second showState(true) at Complete does not.
    const RecordingState state = dictation_.currentState();
    const RecordingState previous = chimedState_;
    if (stateChanged)
        chimedState_ = state;
    switch (state) {
    case RecordingState::Initializing: statusItem_->setIcon(QStringLiteral("IconLoading")); break;
    case RecordingState::Ready: statusItem_->setIcon(QStringLiteral("Icon")); break;
    case RecordingState::Recording: statusItem_->setIcon(QStringLiteral("IconRecording")); break;
    case RecordingState::Processing:
    case RecordingState::Printing: statusItem_->setIcon(QStringLiteral("IconWorking")); break;
    case RecordingState::Complete:
        if (stateChanged && previous != RecordingState::Complete)
            emit completionChimeRequested();
        statusItem_->setIcon(QStringLiteral("IconComplete"));
        // With the recording view on, the icon stays until a later call replaces it. Otherwise
        // each call at Complete starts the four seconds over.
        if (!UserDefaults::current().boolValue(SettingsKey::recordingViewEnabled))
            completeIconTimer_.start();
        break;
    }
}

void TrayMenu::rebuild()
{
    showState(false);
    menu_.clear();
    const QString shortcut = shortcuts_.describe(ShortcutsPort::Name::toggleRecording);
    // Qt menus show the text after a tab in the shortcut column. It is display only; no key is
    // bound to this action here.
    QAction* toggle = menu_.addAction(QStringLiteral("Start/Stop Recording")
                                      + (shortcut.isEmpty() ? QString() : QStringLiteral("\t") + shortcut));
    connect(toggle, &QAction::triggered, this, [this] {
        qCDebug(lcApp).noquote() << "Toggle recording from menu";
        emit toggleRecordingRequested();
    });
    connect(menu_.addAction(QStringLiteral("Transcribe File...")), &QAction::triggered, this,
            &TrayMenu::transcribeFileRequested);
    connect(menu_.addAction(QStringLiteral("History...")), &QAction::triggered, this, &TrayMenu::historyRequested);
    QAction* settings = menu_.addAction(QStringLiteral("Settings..."));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings, &QAction::triggered, this, &TrayMenu::settingsRequested);
    menu_.addSeparator();
    const QList<Mode> all = modes_.modes();
    const Mode active = modes_.activeMode();
    // With fewer than two modes there is nothing to choose, so both the submenu and the greyed
    // line, such as "Notes (English)", are left out.
    if (all.size() >= 2) {
        QMenu* select = menu_.addMenu(QStringLiteral("Select Mode"));
        for (const Mode& mode : all) {
            QAction* item = select->addAction(mode.name);
            item->setCheckable(true);
            item->setChecked(mode.key == active.key);
            // Copied because the handler runs long after the list and its loop reference are gone.
            const QString key = mode.key;
            connect(item, &QAction::triggered, this, [this, key] { emit modeSelected(key); });
        }
        menu_.addAction(QStringLiteral("%1 (%2)").arg(active.name, Language::find(active.language).name))
            ->setEnabled(false);
    }
    menu_.addAction(modes_.activeVoiceModelOrDefault().displayName())->setEnabled(false);
    menu_.addSeparator();
    menu_.addAction(QStringLiteral("Version ") + BundleInfo::appVersion())->setEnabled(false);
    // The menu is the action's parent, so clear() deletes it on the next rebuild and a new one is
    // made each time.
    menu_.addAction(updates_.checkForUpdatesMenuItem(&menu_));
    QAction* quit = menu_.addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    // A null menu leaves the left click to the recording toggle; the right-click handler can still
    // pop menu_ up itself.
    if (statusItem_)
        statusItem_->setMenu(UserDefaults::current().boolValue(SettingsKey::menubarClickStartsRecording) ? nullptr
                                                                                                         : &menu_);
}

} // namespace sayloft::app
