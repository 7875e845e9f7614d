/*
 * Backs the audio and about settings panes. Both read and write UserDefaults::current() directly
 * and keep no copy of a setting, so a getter returns the value stored at that moment. AudioPane
 * also forwards device requests to its AudioDeviceSource, while AboutPane holds only the version
 * and passes links to UrlOpener.
 */
#include "ui/settings/AudioAboutPanes.h"

#include "core/Logging.h"
#include "settings/UserDefaults.h"
#include "ui/kit/UrlOpener.h"
#include "ui/settings/SettingsSources.h"

#include <QUrl>

AudioPane::AudioPane(AudioDeviceSource* devices, QObject* parent)
    : QObject(parent)
    , devices_(devices)
{
}

// Null when the pane has no device source, so callers have to cope with a missing list.
AudioDeviceList* AudioPane::devices() const
{
    return devices_ ? devices_->deviceList() : nullptr;
}

QQmlPropertyMap* AudioPane::settings() const
{
    return UserDefaults::current().qmlPropertyMap();
}

void AudioPane::refreshDevices()
{
    if (devices_)
        devices_->refresh();
}

void AudioPane::chooseDevice(const QString& uniqueID)
{
    // The choice is stored even when there is no source to tell.
    UserDefaults::current().setValue(SettingsKey::selectedDeviceID, uniqueID);
    if (devices_)
        devices_->setSelectedDeviceID(uniqueID);
}

void AudioPane::setBool(const QString& key, bool value)
{
    // The key arrives as a plain string, so this list limits which settings the method can write.
    // A new switch must be added here, or its changes are logged and dropped.
    static const QStringList keys{SettingsKey::useDefaultAudioDevice, SettingsKey::adjustInputVolume,
                                  SettingsKey::useAudioEngine, SettingsKey::enableSoundEffects};
    if (!keys.contains(key)) {
        qCWarning(lcUi).noquote() << "Not an audio setting:" << key;
        return;
    }
    UserDefaults::current().setValue(key, value);
}

void AudioPane::setSoundEffectVolume(double volume)
{
    // Out-of-range volumes are clamped, so 1.4 is stored as 1.0.
    UserDefaults::current().setValue(SettingsKey::soundEffectVolume, qBound(0.0, volume, 1.0));
}

AboutPane::AboutPane(QString version, QObject* parent)
    : QObject(parent)
    , version_(std::move(version))
{
}

QString AboutPane::companyName() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutCompanyName);
}
QString AboutPane::websiteText() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutWebsiteText);
}
QString AboutPane::websiteURL() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutWebsiteURL);
}
QString AboutPane::communityURL() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutCommunityURL);
}
QString AboutPane::socialHandle() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutSocialHandle);
}
QString AboutPane::socialURL() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutSocialURL);
}
QString AboutPane::roadmapURL() const
{
    return UserDefaults::current().stringValue(SettingsKey::aboutRoadmapURL);
}

// An empty or malformed string is not filtered here: it still reaches UrlOpener::open(), whose
// result is returned.
bool AboutPane::openLink(const QString& url) const
{
    return UrlOpener::open(QUrl(url));
}
