#pragma once

#include "engines/Language.h"
#include "platform/audio/AudioDeviceControl.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The recognition languages of the language page, "auto" last; roles id and name.
class LanguageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the language page")
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole };
    explicit LanguageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(languages_.size()); }
    const QList<Language>& languages() const { return languages_; }

private:
    QList<Language> languages_;
};

// The input devices of the microphone page, in the list's order; roles name and uniqueID.
class InputDeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the microphone page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, UniqueIDRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(devices_.size()); }
    const QList<AudioDevice>& devices() const { return devices_; }
    // Resets the rows only when the devices differ.
    void setDevices(const QList<AudioDevice>& devices);

signals:
    void countChanged();

private:
    QList<AudioDevice> devices_;
};
