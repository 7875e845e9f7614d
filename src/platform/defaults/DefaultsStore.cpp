/*
 * Keeps key-value settings in one of two stores: an INI file reached through QSettings, or a plain
 * hash in memory. In both, get, set and remove hold the store's mutex, so threads may share a
 * store. The file store notes each change twice, in the QSettings and in unwritten_, and sync()
 * empties unwritten_ once a write succeeds. When a write fails, sync() asks writeFailureCause()
 * for a reason, which it finds by trying out the folder.
 */
#include "platform/defaults/DefaultsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>

QSettingsDefaultsStore::QSettingsDefaultsStore()
    : QSettingsDefaultsStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/sayloft/sayloft.conf"))
{
}

QSettingsDefaultsStore::QSettingsDefaultsStore(const QString& iniPath)
    : iniPath_(iniPath)
    , settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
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
    // One entry per key: a set followed by a remove of the same key leaves only the removal to
    // replay.
    unwritten_.insert(key, value);
}

void QSettingsDefaultsStore::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
    unwritten_.insert(key, std::nullopt);
}

std::optional<QString> QSettingsDefaultsStore::sync()
{
    QMutexLocker lock(&mutex_);
    // A QSettings keeps its first access error for good: after a failure a fresh one, given
    // what was not written, tells this write's own outcome.
    if (settings_->status() == QSettings::AccessError) {
        // The fresh QSettings starts from what the file holds, so without the replay below get()
        // would lose the changes still waiting.
        settings_ = std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
        for (auto it = unwritten_.cbegin(); it != unwritten_.cend(); ++it) {
            if (*it)
                settings_->setValue(it.key(), **it);
            else
                settings_->remove(it.key());
        }
    }
    settings_->sync();
    // An access error is the only status that keeps unwritten_ for a later attempt.
    if (settings_->status() != QSettings::AccessError) {
        unwritten_.clear();
        return std::nullopt;
    }
    return writeFailureCause();
}

// Takes no lock: iniPath_ is set only at construction, and sync() gets here with the non-recursive
// mutex already held.
QString QSettingsDefaultsStore::folderPath() const
{
    return QFileInfo(iniPath_).absolutePath();
}

QString QSettingsDefaultsStore::writeFailureCause() const
{
    const QString folder = folderPath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder cannot be created");
    QFile probe(QDir(folder).filePath(QStringLiteral(".sayloft-write-check")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return probe.errorString();
    // At least 4096 bytes and at most 1 MiB: a missing or 300-byte file gives 4096, a 5 MiB file
    // 1048576. Real content is needed because a full disk may still allow an empty file to be
    // created.
    const QByteArray bytes(int(std::clamp<qint64>(QFileInfo(iniPath_).size(), 4096, 1 << 20)), '\n');
    // QFile buffers its writes, so lack of space may show only at the flush.
    const bool written = probe.write(bytes) == bytes.size() && probe.flush();
    // Read before close() and remove(), which reset the error.
    const QString cause = probe.errorString();
    probe.close();
    probe.remove();
    return written ? QStringLiteral("the settings file could not be replaced") : cause;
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
