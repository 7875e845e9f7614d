/*
 * Backs the configuration page with values read from UserDefaults on request, so the pane keeps
 * only its services and the last folder-move error. The constructor turns the store's valueChanged
 * signal into the pane's own notify signals, which make bindings read again. Shortcut calls go
 * through an optional ShortcutSource and accept only the names in shortcutNames(). A successful
 * folder move reloads the settings, then the modes, then whatever else reads from the folder, and
 * announces the new path last.
 */
#include "ui/settings/ConfigurationPane.h"

#include "context/KeyboardManager.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "settings/AppFolders.h"
#include "settings/SettingsManager.h"
#include "settings/UserDefaults.h"
#include "ui/kit/ShortcutText.h"
#include "ui/settings/SettingsSources.h"

#include <QDir>

namespace {

QStringList labels(const QVector<TimeDelay>& options)
{
    QStringList out;
    for (const TimeDelay& d : options)
        out << d.label;
    return out;
}

const QStringList& shortcutNames()
{
    // Built at the first call and shared afterwards. The same list fills the two shortcut maps and
    // decides which names the shortcut methods accept, so a new shortcut has to be added here to
    // be shown or changed.
    static const QStringList names{KeyboardManager::toggleRecording, KeyboardManager::cancelRecording,
                                   KeyboardManager::changeMode};
    return names;
}

double storedRestoreDelay()
{
    return UserDefaults::current().doubleValue(SettingsKey::restoreClipboardTimeDelay);
}

// The label of a stored delay that matches no entry, as it is.
QString ownDelayLabel(double seconds)
{
    // Six significant digits in 'g' form drop trailing zeros: 0.7 gives "0.7 seconds" and 2.0
    // gives "2 seconds". Exactly 1.0 takes the singular.
    return seconds == 1.0 ? QStringLiteral("1 second")
                          : QStringLiteral("%1 seconds").arg(QString::number(seconds, 'g', 6));
}

} // namespace

ConfigurationPane::ConfigurationPane(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
{
    // Both delays share one signal, because a changed restore delay can alter the label list as
    // well as the index: storing a value outside the options adds an entry, storing a listed one
    // removes it. Passing this as context ends the connection with the pane.
    connect(&UserDefaults::current(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(SettingsKey::voiceModelActiveDelay)
            || key == QLatin1String(SettingsKey::restoreClipboardTimeDelay))
            emit delaysChanged();
        else if (key == QLatin1String(SettingsKey::appFolderDirectory))
            emit appFolderChanged();
    });
    if (services_.shortcuts)
        connect(services_.shortcuts, &ShortcutSource::changed, this, &ConfigurationPane::shortcutsChanged);
}

QQmlPropertyMap* ConfigurationPane::settings() const
{
    return UserDefaults::current().qmlPropertyMap();
}
QStringList ConfigurationPane::voiceDelayLabels() const
{
    return labels(voiceModelActiveDelayOptions());
}
QStringList ConfigurationPane::restoreDelayLabels() const
{
    QStringList out = labels(restoreClipboardTimeDelayOptions());
    // The same match test as in restoreDelayIndex(), on the same stored value, so the extra label
    // exists exactly when that index points past the options.
    const double stored = storedRestoreDelay();
    if (!matchTimeDelay(restoreClipboardTimeDelayOptions(), stored))
        out << ownDelayLabel(stored);
    return out;
}

int ConfigurationPane::shownDelayIndex(const QVector<TimeDelay>& options, double stored, int fallback)
{
    return matchTimeDelay(options, stored).value_or(fallback);
}

// A stored value that matches no option shows the default entry. It gets no label of its own,
// unlike the restore delay, since voiceDelayLabels is a constant property.
int ConfigurationPane::voiceDelayIndex() const
{
    return shownDelayIndex(voiceModelActiveDelayOptions(),
                           UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay),
                           kDefaultTimeDelayIndex);
}

int ConfigurationPane::restoreDelayIndex() const
{
    // No entry matches: the stored value's own entry after them.
    const auto& options = restoreClipboardTimeDelayOptions();
    // With four options and an unmatched 0.7 the index is 4, which is where restoreDelayLabels()
    // appended "0.7 seconds".
    return shownDelayIndex(options, storedRestoreDelay(), int(options.size()));
}

void ConfigurationPane::chooseVoiceDelay(int index)
{
    const auto& options = voiceModelActiveDelayOptions();
    if (index >= 0 && index < options.size())
        UserDefaults::current().setValue(SettingsKey::voiceModelActiveDelay, options[index].duration);
}

void ConfigurationPane::chooseRestoreDelay(int index)
{
    const auto& options = restoreClipboardTimeDelayOptions();
    // The appended entry has index options.size(), so the upper bound turns it away and the stored
    // value stays as it is. A picker's -1 for no selection fails the lower bound.
    if (index >= 0 && index < options.size())
        UserDefaults::current().setValue(SettingsKey::restoreClipboardTimeDelay, options[index].duration);
}

void ConfigurationPane::setBool(const QString& key, bool value)
{
    // Keys arrive as plain strings from QML, so a misspelt one is logged and dropped here before
    // it can reach the store.
    if (!UserDefaults::isKnownKey(key)) {
        qCWarning(lcUi).noquote() << "Not a stored setting:" << key;
        return;
    }
    if (key == QLatin1String(SettingsKey::closeRecordingViewEnabled)
        && !UserDefaults::current().boolValue(SettingsKey::recordingViewEnabled))
        return; // shown, not changeable, while the recording window is off
    // The login item and the error-report client follow the stored value themselves.
    UserDefaults::current().setValue(key, value);
    // These follow-ups run after setValue(), so that whoever reacts to the notification or reloads
    // the modes finds the new value already stored.
    if (key == QLatin1String(SettingsKey::menubarClickStartsRecording)) {
        emit Notifications::hub().menubarConfigurationChange();
    } else if (key == QLatin1String(SettingsKey::loftModeEnabled)) {
        // The callback is optional, and calling an empty std::function throws.
        if (services_.reloadModes)
            services_.reloadModes();
    }
}

QVariantMap ConfigurationPane::shortcutDescriptions() const
{
    // Each name gets an entry even without a shortcut source, then with an empty string, so that a
    // lookup from QML finds a string and not undefined.
    QVariantMap map;
    for (const QString& name : shortcutNames())
        map.insert(name, services_.shortcuts ? services_.shortcuts->description(name) : QString());
    return map;
}

QVariantMap ConfigurationPane::shortcutProblems() const
{
    QVariantMap map;
    for (const QString& name : shortcutNames())
        map.insert(name, services_.shortcuts ? services_.shortcuts->problem(name) : QString());
    return map;
}

void ConfigurationPane::recordShortcut(const QString& name, int key, int modifiers)
{
    if (!services_.shortcuts || !shortcutNames().contains(name))
        return;
    // A key without a symbol ends the call before setShortcut(), so the previous shortcut stays.
    const auto combo = ShortcutText::keyCombo(key, modifiers);
    if (!combo) {
        qCWarning(lcUi).noquote() << "No key symbol for the recorded key" << key;
        return;
    }
    services_.shortcuts->setShortcut(name, combo);
}

void ConfigurationPane::clearShortcut(const QString& name)
{
    if (services_.shortcuts && shortcutNames().contains(name))
        services_.shortcuts->setShortcut(name, std::nullopt);
}

void ConfigurationPane::resetShortcut(const QString& name)
{
    if (services_.shortcuts && shortcutNames().contains(name))
        services_.shortcuts->reset(name);
}

QString ConfigurationPane::appFolderPath() const
{
    return defaultAppFolderPath();
}

QString ConfigurationPane::localPath(const QUrl& folder)
{
    // Cleaning works on the text alone: "/data//x/../y/" becomes "/data/y". A URL that is not a
    // local file, the empty one included, gives the empty path.
    return folder.isLocalFile() ? QDir::cleanPath(folder.toLocalFile()) : QString();
}

bool ConfigurationPane::holdsAppFolder(const QString& path)
{
    // The leading :: selects the free function; without it the call would find this method again
    // and recurse without end.
    return !path.isEmpty() && ::holdsAppFolder(path);
}

QString ConfigurationPane::moveConfirmationMessage(const QString& path)
{
    if (holdsAppFolder(path))
        return QStringLiteral("%1 already holds a sayloft folder. Would you like to use that folder? Its settings, "
                              "modes and recordings take the place of the current ones; nothing is moved.")
            .arg(path);
    return QStringLiteral("Are you sure you would like to change the sayloft folder location to %1?").arg(path);
}

bool ConfigurationPane::moveAppFolder(const QString& path)
{
    // A failure returns before any reload or appFolderChanged(), so the pane goes on with what it
    // has already read.
    const AppFolderMove result = ::moveAppFolder(path);
    if (result.outcome == AppFolderMove::Outcome::failed) {
        folderMoveError_ = result.message;
        emit folderMoveErrorChanged();
        return false;
    }
    // Read everything from the folder now in force before anything writes there.
    if (services_.settings)
        services_.settings->load();
    if (services_.reloadModes)
        services_.reloadModes();
    if (services_.appFolderSwitched)
        services_.appFolderSwitched();
    // Comes after the reloads, so that bindings woken by it read the state of the new folder.
    emit appFolderChanged();
    return true;
}

void ConfigurationPane::clearFolderMoveError()
{
    if (folderMoveError_.isEmpty())
        return;
    folderMoveError_.clear();
    emit folderMoveErrorChanged();
}
