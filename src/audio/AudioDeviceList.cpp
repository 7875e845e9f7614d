/*
 * Presents the audio input devices to views as a flat Qt list model. loadDevices fetches the
 * sources, keeps those with at least one channel and hands them to setDevices, which edits the
 * present rows step by step until they match. Each structural change is wrapped in its begin and
 * end call, as Qt's model contract requires, so attached views and persistent indexes follow it.
 */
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
    setDevices(devices);
}

void AudioDeviceList::setDevices(const QList<AudioDevice>& devices)
{
    // Rows are matched by uniqueID: a device that stays keeps its row (and a picker's
    // choice of it); only the rows that differ are removed, moved, inserted or changed.
    const qsizetype before = devices_.size();
    const auto indexIn = [](const QList<AudioDevice>& list, const QString& uniqueID, qsizetype from) {
        for (qsizetype i = from; i < list.size(); ++i)
            if (list[i].uniqueID == uniqueID)
                return i;
        return qsizetype(-1);
    };
    // Goes backwards so that a removal does not shift the rows still to be visited.
    for (qsizetype row = devices_.size() - 1; row >= 0; --row)
        if (indexIn(devices, devices_[row].uniqueID, 0) < 0) {
            beginRemoveRows({}, int(row), int(row));
            devices_.removeAt(row);
            endRemoveRows();
        }
    // After each pass, rows 0 to row equal the new list. From A, B, C to C, A, D: B was removed
    // above, C moves from row 1 to 0, A already fits, and D is inserted at row 2.
    for (qsizetype row = 0; row < devices.size(); ++row) {
        const AudioDevice& wanted = devices[row];
        if (row < devices_.size() && devices_[row].uniqueID == wanted.uniqueID) {
            if (!(devices_[row] == wanted)) {
                devices_[row] = wanted;
                emit dataChanged(index(int(row)), index(int(row)));
            }
            continue;
        }
        // Earlier rows are settled, so the search starts behind this one. A move therefore goes
        // upwards, where beginMoveRows takes the final row as its destination without an offset.
        const qsizetype at = indexIn(devices_, wanted.uniqueID, row + 1);
        if (at >= 0) {
            beginMoveRows({}, int(at), int(at), {}, int(row));
            devices_.move(at, row);
            endMoveRows();
            if (!(devices_[row] == wanted)) {
                devices_[row] = wanted;
                emit dataChanged(index(int(row)), index(int(row)));
            }
        } else {
            beginInsertRows({}, int(row), int(row));
            devices_.insert(row, wanted);
            endInsertRows();
        }
    }
    // Sent once, after all edits; swapping one device for another leaves the count alone and sends
    // nothing.
    if (devices_.size() != before)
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
    // Items of a flat list have no children, so a valid parent has 0 rows.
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
