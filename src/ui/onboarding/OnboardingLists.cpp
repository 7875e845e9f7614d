#include "ui/onboarding/OnboardingLists.h"

LanguageListModel::LanguageListModel(QObject* parent)
    : QAbstractListModel(parent)
{
    for (const Language& language : Language::allLanguages())
        languages_.append(language);
}

int LanguageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(languages_.size());
}

QVariant LanguageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= languages_.size())
        return {};
    const Language& language = languages_[index.row()];
    switch (role) {
    case IdRole: return language.id;
    case NameRole:
    case Qt::DisplayRole: return language.name;
    default: return {};
    }
}

QHash<int, QByteArray> LanguageListModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}};
}

int InputDeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(devices_.size());
}

QVariant InputDeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= devices_.size())
        return {};
    const AudioDevice& device = devices_[index.row()];
    switch (role) {
    case NameRole:
    case Qt::DisplayRole: return device.name;
    case UniqueIDRole: return device.uniqueID;
    default: return {};
    }
}

QHash<int, QByteArray> InputDeviceListModel::roleNames() const
{
    return {{NameRole, "name"}, {UniqueIDRole, "uniqueID"}};
}

void InputDeviceListModel::setDevices(const QList<AudioDevice>& devices)
{
    if (devices == devices_)
        return;
    const bool countChanges = devices.size() != devices_.size();
    beginResetModel();
    devices_ = devices;
    endResetModel();
    if (countChanges)
        emit countChanged();
}
