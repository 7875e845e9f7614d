#pragma once

#include "audio/AudioDeviceList.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class AudioDeviceSource;

struct AudioDeviceListForeign {
    Q_GADGET
    QML_FOREIGN(AudioDeviceList)
    QML_NAMED_ELEMENT(AudioDeviceList)
    QML_UNCREATABLE("The input devices belong to the audio manager.")
};

// The Audio pane: the audio manager's input devices (name shown, uniqueID stored) and the
// stored audio settings.
class AudioPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QQmlPropertyMap* settings READ settings CONSTANT)
    Q_PROPERTY(AudioDeviceList* devices READ devices CONSTANT)
public:
    explicit AudioPane(AudioDeviceSource* devices, QObject* parent = nullptr);

    QQmlPropertyMap* settings() const;
    // The manager's list itself; none without a source.
    AudioDeviceList* devices() const;

    // When the "Use system default device" row appears: asks for a fresh device list.
    Q_INVOKABLE void refreshDevices();
    // Stores the choice under "selectedDeviceID" and hands it to the audio manager.
    Q_INVOKABLE void chooseDevice(const QString& uniqueID);
    Q_INVOKABLE void setBool(const QString& key, bool value);
    Q_INVOKABLE void setSoundEffectVolume(double volume);

private:
    AudioDeviceSource* devices_;
};

// The About pane: the running version and the makers' rows from the stored settings.
class AboutPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
    Q_PROPERTY(QString websiteText READ websiteText CONSTANT)
    Q_PROPERTY(QString websiteURL READ websiteURL CONSTANT)
    Q_PROPERTY(QString communityURL READ communityURL CONSTANT)
    Q_PROPERTY(QString socialHandle READ socialHandle CONSTANT)
    Q_PROPERTY(QString socialURL READ socialURL CONSTANT)
    Q_PROPERTY(QString roadmapURL READ roadmapURL CONSTANT)
public:
    explicit AboutPane(QString version, QObject* parent = nullptr);
    QString version() const { return version_; }
    // "v" directly followed by the version.
    QString versionText() const { return QStringLiteral("v") + version_; }
    QString companyName() const;
    QString websiteText() const;
    QString websiteURL() const;
    QString communityURL() const;
    QString socialHandle() const;
    QString socialURL() const;
    QString roadmapURL() const;
    // Hands a web address to the desktop's browser.
    Q_INVOKABLE bool openLink(const QString& url) const;

private:
    QString version_;
};
