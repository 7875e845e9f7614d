#include "audio/AudioDeviceList.h"

AudioDeviceList::AudioDeviceList(AudioDeviceControl& control, QObject* parent)
    : QAbstractListModel(parent)
    , control_(control)
{
}

void AudioDeviceList::loadDevices()
{
    QList<AudioDevice> devices;
    for (const AudioDevice& d : control_.inputSources())
        if (d.channels >= 1)
            devices.append(d);
    const bool countChanges = devices.size() != devices_.size();
    beginResetModel();
    devices_ = std::move(devices);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

std::optional<AudioDevice> AudioDeviceList::device(const QString& uniqueID) const
{
    for (const AudioDevice& d : devices_)
        if (d.uniqueID == uniqueID)
            return d;
    return std::nullopt;
}

int AudioDeviceList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(devices_.size());
}

QVariant AudioDeviceList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= devices_.size())
        return {};
    const AudioDevice& d = devices_[index.row()];
    switch (role) {
    case IdRole: return d.id;
    case Qt::DisplayRole:
    case NameRole: return d.name;
    case UniqueIDRole: return d.uniqueID;
    default: return {};
    }
}

QHash<int, QByteArray> AudioDeviceList::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {UniqueIDRole, "uniqueID"}};
}
