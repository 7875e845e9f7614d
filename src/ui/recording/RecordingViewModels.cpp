/*
 * Pulls the front application from two callbacks when asked, and emits one signal for name and
 * icon together, only if either differs.
 */
#include "ui/recording/RecordingViewModels.h"

void FrontApplicationViewModel::setProviders(InfoProvider info, IconProvider icon)
{
    info_ = std::move(info);
    iconProvider_ = std::move(icon);
}

void FrontApplicationViewModel::refresh()
{
    const std::optional<FrontApplication> info = info_ ? info_() : std::nullopt;
    QString name;
    QUrl icon = icon_;
    if (info) {
        // A missing domain and an empty one both fall back to the application's name.
        name = info->domain.value_or(QString()).isEmpty() ? info->name : *info->domain;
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
