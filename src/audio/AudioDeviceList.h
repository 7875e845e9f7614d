#pragma once

#include "platform/audio/AudioDeviceControl.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

// The sound server's input devices (monitors excluded) that have at least one channel,
// in the server's order; a list model with the roles id, name and uniqueID. The one list
// of them that every view binds.
class AudioDeviceList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, UniqueIDRole };

    explicit AudioDeviceList(AudioDeviceControl& control, QObject* parent = nullptr);

    // Reads the devices again from the server.
    void loadDevices();
    // Changes only the rows that differ from the devices given.
    void setDevices(const QList<AudioDevice>& devices);
    const QList<AudioDevice>& devices() const { return devices_; }
    int count() const { return int(devices_.size()); }
    std::optional<AudioDevice> device(const QString& uniqueID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    AudioDeviceControl& control_;
    QList<AudioDevice> devices_;
};
