#pragma once

#include "models/Model.h"
#include "platform/audio/AudioDeviceControl.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

// What the onboarding pages need from the rest of the program. The application hands
// in implementations over its managers; tests hand in fakes.

// The accessibility permission: on this desktop "trusted" means the session's
// accessibility bus is switched on (org.a11y.Status.IsEnabled).
class AccessibilityPermission : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given to the onboarding by the application.")
public:
    using QObject::QObject;
    virtual bool isTrusted() = 0;
    // Asks the desktop to switch accessibility on; false when the request failed.
    virtual bool requestAccess() = 0;
};

// The user's preferred languages, most preferred first ("en-GB", "zh-Hans-CN").
class PreferredLanguages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given to the onboarding by the application.")
public:
    using QObject::QObject;
    virtual QStringList preferredLanguages() const = 0;
};

// The download state of the local voice models.
class VoiceModelDownloads : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given to the onboarding by the application.")
public:
    using QObject::QObject;
    // 0 with no download and no file, above 0 and below 1 while downloading, 1 with the
    // file in the models folder.
    virtual double progress(const QString& modelId) const = 0;
    // Reads the models folder again.
    virtual void refresh() = 0;
    virtual void download(const Model& model) = 0;

signals:
    // The progress of that model changed (started, advanced, finished, failed, cancelled).
    void progressChanged(const QString& modelId);
};

// Input devices, the device choice and the microphone permission.
class MicrophoneAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given to the onboarding by the application.")
public:
    using QObject::QObject;
    virtual QList<AudioDevice> inputDevices() const = 0;
    // Rebuilds the device list (devicesChanged follows when it changed).
    virtual void refreshInputDevices() = 0;
    virtual QString selectedDeviceID() const = 0;
    virtual void setSelectedDeviceID(const QString& uniqueID) = 0;
    // Granted when an input source can be opened.
    virtual bool hasMicrophonePermission() = 0;
    // done runs on the main thread with the answer.
    virtual void requestMicrophonePermission(std::function<void(bool)> done) = 0;

signals:
    void devicesChanged();
    void selectedDeviceIDChanged();
};

// The global shortcut that starts and stops a recording.
class DictationShortcut : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given to the onboarding by the application.")
public:
    using QObject::QObject;
    // The combination in force, in Linux words ("Alt+Space", "Ctrl+Alt+Space"); empty
    // when there is none.
    virtual QString description() const = 0;
    // Whether the desktop delivers it to us (it could be grabbed).
    virtual bool isActive() const = 0;
    // Stores a combination from the shortcut recorder: a Qt key and Qt modifiers.
    virtual void setShortcut(int key, int modifiers) = 0;

signals:
    void changed();
};
