#pragma once

#include "models/ModelManager.h"
#include "ui/onboarding/OnboardingPorts.h"

#include <QPointer>

class AccessibilityService;
class AudioManager;
class ShortcutRegistrar;

// The ports over this desktop and the program's managers, for the application to hand
// to the onboarding.

// QLocale::system().uiLanguages().
class SystemPreferredLanguages : public PreferredLanguages {
    Q_OBJECT
    QML_ELEMENT
public:
    using PreferredLanguages::PreferredLanguages;
    QStringList preferredLanguages() const override;
};

// The session's accessibility switch (org.a11y.Status.IsEnabled) through the platform's
// accessibility service: trusted while it is on; the request switches it on.
class DesktopAccessibilityPermission : public AccessibilityPermission {
    Q_OBJECT
    QML_ELEMENT
public:
    // service: none means the process-wide one.
    explicit DesktopAccessibilityPermission(AccessibilityService* service = nullptr, QObject* parent = nullptr);
    bool isTrusted() override;
    bool requestAccess() override;

private:
    AccessibilityService& service() const;
    AccessibilityService* service_;
};

// The model manager's download state of its catalogue models; nothing without a manager.
class ModelManagerDownloads : public VoiceModelDownloads {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModelManager* modelManager READ modelManager WRITE setModelManager NOTIFY modelManagerChanged)
public:
    explicit ModelManagerDownloads(QObject* parent = nullptr)
        : VoiceModelDownloads(parent)
    {
    }
    explicit ModelManagerDownloads(ModelManager& manager, QObject* parent = nullptr);
    ModelManager* modelManager() const { return manager_; }
    void setModelManager(ModelManager* manager);
    double progress(const QString& modelId) const override;
    void refresh() override;
    void download(const Model& model) override;

signals:
    void modelManagerChanged();

private:
    QPointer<ModelManager> manager_;
};

// The audio manager's input devices, device choice and microphone check (granted when an
// input source can be opened; the answer comes at once).
class AudioManagerMicrophone : public MicrophoneAccess {
    Q_OBJECT
public:
    explicit AudioManagerMicrophone(AudioManager& manager, QObject* parent = nullptr);
    QList<AudioDevice> inputDevices() const override;
    void refreshInputDevices() override;
    QString selectedDeviceID() const override;
    void setSelectedDeviceID(const QString& uniqueID) override;
    bool hasMicrophonePermission() override;
    void requestMicrophonePermission(std::function<void(bool)> done) override;

private:
    AudioManager& manager_;
};

// The toggle-recording shortcut of the registrar: the stored combination, whether the
// desktop delivers it, and a new one from the recorder.
class RegistrarShortcut : public DictationShortcut {
    Q_OBJECT
public:
    explicit RegistrarShortcut(ShortcutRegistrar& registrar, QObject* parent = nullptr);
    QString description() const override;
    bool isActive() const override;
    void setShortcut(int key, int modifiers) override;
    // The stored form ("Ctrl+Alt+d") of a Qt key and Qt modifiers; empty for a key
    // without an X name.
    static QString storageText(int key, int modifiers);

private:
    ShortcutRegistrar& registrar_;
};
