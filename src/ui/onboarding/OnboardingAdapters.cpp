#include "ui/onboarding/OnboardingAdapters.h"

#include "audio/AudioManager.h"
#include "models/ModelManager.h"
#include "platform/accessibility/AXNode.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

QStringList SystemPreferredLanguages::preferredLanguages() const { return QLocale::system().uiLanguages(); }

DesktopAccessibilityPermission::DesktopAccessibilityPermission(AccessibilityService* service, QObject* parent)
    : AccessibilityPermission(parent), service_(service)
{
}

AccessibilityService& DesktopAccessibilityPermission::service() const
{
    return service_ ? *service_ : AccessibilityService::shared();
}

bool DesktopAccessibilityPermission::isTrusted() { return service().isEnabled(); }

bool DesktopAccessibilityPermission::requestAccess() { return service().setEnabled(true); }

ModelManagerDownloads::ModelManagerDownloads(ModelManager& manager, QObject* parent) : VoiceModelDownloads(parent)
{
    setModelManager(&manager);
}

void ModelManagerDownloads::setModelManager(ModelManager* manager)
{
    if (manager == manager_)
        return;
    if (manager_)
        disconnect(manager_, nullptr, this, nullptr);
    manager_ = manager;
    if (manager_) {
        connect(manager_, &ModelManager::downloadEntryChanged, this,
                [this](const QString& id, bool, double) { emit progressChanged(id); });
    }
    emit modelManagerChanged();
}

double ModelManagerDownloads::progress(const QString& modelId) const
{
    return manager_ ? manager_->downloadProgress(modelId) : 0.0;
}

void ModelManagerDownloads::refresh()
{
    if (manager_)
        manager_->refreshDownloadState();
}

void ModelManagerDownloads::download(const Model& model)
{
    if (manager_)
        manager_->download(model);
}

AudioManagerMicrophone::AudioManagerMicrophone(AudioManager& manager, QObject* parent)
    : MicrophoneAccess(parent), manager_(manager)
{
    connect(&manager_, &AudioManager::audioInputDevicesChanged, this, &MicrophoneAccess::devicesChanged);
    connect(&manager_, &AudioManager::selectedDeviceIDChanged, this, &MicrophoneAccess::selectedDeviceIDChanged);
}

QList<InputDevice> AudioManagerMicrophone::inputDevices() const
{
    QList<InputDevice> devices;
    for (const auto& device : manager_.audioInputDevices())
        devices.append(InputDevice{device.name, device.uniqueID});
    return devices;
}

void AudioManagerMicrophone::refreshInputDevices() { manager_.refreshInputDevices(); }

QString AudioManagerMicrophone::selectedDeviceID() const { return manager_.selectedDeviceID(); }

void AudioManagerMicrophone::setSelectedDeviceID(const QString& uniqueID) { manager_.setSelectedDeviceID(uniqueID); }

bool AudioManagerMicrophone::hasMicrophonePermission() { return manager_.isMicrophoneAuthorized(); }

void AudioManagerMicrophone::requestMicrophonePermission(std::function<void(bool)> done)
{
    // The answer is handed on from the main thread, whatever thread gives it.
    QPointer<AudioManagerMicrophone> self(this);
    manager_.requestMicrophoneAccess([self, done = std::move(done)](bool granted) {
        QMetaObject::invokeMethod(qApp, [self, done, granted] {
            if (self)
                done(granted);
        }, Qt::QueuedConnection);
    });
}
