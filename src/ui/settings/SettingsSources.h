#pragma once

#include "platform/audio/AudioDeviceControl.h"
#include "platform/x11/GlobalShortcuts.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class AudioDeviceList;
class AudioManager;
class KeyboardManager;
class ShortcutRegistrar;

// What the audio pane needs of the audio manager.
class AudioDeviceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The manager's own list of input devices, which the pane binds.
    virtual AudioDeviceList* deviceList() const = 0;
    // Reads the devices again (later, on the main queue); the list changes the rows that differ.
    virtual void refresh() = 0;
    // The manager's own choice of device (the "selectedDeviceID" it keeps).
    virtual void setSelectedDeviceID(const QString& uniqueID) = 0;
};

// What the shortcut rows need of the keyboard manager and the shortcut registrar.
class ShortcutSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The name's keys in Linux words ("Shift+Alt+K"); empty when none is set.
    virtual QString description(const QString& name) const = 0;
    // Why the name's shortcut is not in force (the desktop holds it); empty when it is.
    virtual QString problem(const QString& name) const = 0;
    // Stores the name's combination (none clears it) and updates the descriptions.
    virtual void setShortcut(const QString& name, const std::optional<KeyCombo>& combo) = 0;
    // The keyboard manager's default for the name.
    virtual void reset(const QString& name) = 0;

signals:
    void changed();
};

// Over the audio manager.
class AudioManagerDevices final : public AudioDeviceSource {
    Q_OBJECT
public:
    explicit AudioManagerDevices(AudioManager* manager, QObject* parent = nullptr);
    AudioDeviceList* deviceList() const override;
    void refresh() override;
    void setSelectedDeviceID(const QString& uniqueID) override;

private:
    AudioManager* manager_;
};

// Over the keyboard manager and the registrar: problems are the grabs that failed.
class KeyboardShortcuts final : public ShortcutSource {
    Q_OBJECT
public:
    KeyboardShortcuts(KeyboardManager* keyboard, ShortcutRegistrar* registrar, QObject* parent = nullptr);
    QString description(const QString& name) const override;
    QString problem(const QString& name) const override;
    void setShortcut(const QString& name, const std::optional<KeyCombo>& combo) override;
    void reset(const QString& name) override;

private:
    KeyboardManager* keyboard_;
    ShortcutRegistrar* registrar_;
};
