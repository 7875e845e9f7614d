#include "ui/recording/RecordingViewModels.h"

void ModesViewModel::setModes(const QList<ModeSummary>& modes)
{
    const ModeSummary before = activeMode();
    if (modes == modes_)
        return;
    modes_ = modes;
    emit modesChanged();
    if (!(activeMode() == before))
        emit activeModeChanged();
}

QVariantList ModesViewModel::modesForQml() const
{
    QVariantList list;
    for (const ModeSummary& mode : modes_)
        list << QVariantMap{{QStringLiteral("key"), mode.key}, {QStringLiteral("name"), mode.name}};
    return list;
}

std::optional<QString> ModesViewModel::keyAt(int index) const
{
    if (index < 0 || index >= modes_.size())
        return std::nullopt;
    return modes_.at(index).key;
}

void ModesViewModel::setActiveModeKey(const QString& key)
{
    if (key == activeModeKey_)
        return;
    activeModeKey_ = key;
    emit activeModeChanged();
}

ModeSummary ModesViewModel::activeMode() const
{
    for (const ModeSummary& mode : modes_)
        if (mode.key == activeModeKey_)
            return mode;
    return ModeSummary{
        QStringLiteral("default"), QStringLiteral("Default"), false, QStringLiteral("small"), false, false};
}

void ModesViewModel::setActiveMode(const QString& key, bool notify)
{
    if (handler_)
        handler_(key, notify);
    else
        setActiveModeKey(key);
}

void FrontApplicationViewModel::setProviders(InfoProvider info, IconProvider icon)
{
    info_ = std::move(info);
    iconProvider_ = std::move(icon);
}

void FrontApplicationViewModel::refresh()
{
    const std::optional<FrontApplicationInfo> info = info_ ? info_() : std::nullopt;
    QString name;
    QUrl icon = icon_;
    if (info) {
        name = info->domain.isEmpty() ? info->name : info->domain;
        if (iconProvider_)
            if (const std::optional<QUrl> found = iconProvider_())
                icon = *found;
    }
    if (name == name_ && icon == icon_)
        return;
    name_ = name;
    icon_ = icon;
    emit activeAppChanged();
}
