#include "platform/defaults/DefaultsStore.h"

#include <QDir>
#include <QStandardPaths>

QSettingsDefaultsStore::QSettingsDefaultsStore()
    : QSettingsDefaultsStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/sayloft/sayloft.conf"))
{
}

QSettingsDefaultsStore::QSettingsDefaultsStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

std::optional<QVariant> QSettingsDefaultsStore::get(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    if (!settings_->contains(key))
        return std::nullopt;
    return settings_->value(key);
}

void QSettingsDefaultsStore::set(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&mutex_);
    settings_->setValue(key, value);
}

void QSettingsDefaultsStore::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
}

void QSettingsDefaultsStore::sync()
{
    QMutexLocker lock(&mutex_);
    settings_->sync();
}

std::optional<QVariant> MemoryDefaultsStore::get(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryDefaultsStore::set(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&mutex_);
    values_.insert(key, value);
}

void MemoryDefaultsStore::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    values_.remove(key);
}
