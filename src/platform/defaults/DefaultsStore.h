#pragma once

#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// Raw per-user key-value store; defaults are applied one level up (UserDefaults).
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    virtual std::optional<QVariant> get(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Writes the changes made so far; the cause when they could not be written. Changes that
    // were not written stay in effect and go with the next write that succeeds.
    virtual std::optional<QString> sync() { return std::nullopt; }
    // The folder the store writes to; empty for a store in memory.
    virtual QString folderPath() const { return {}; }
};

// ~/.config/sayloft/sayloft.conf (XDG_CONFIG_HOME respected).
class QSettingsDefaultsStore final : public DefaultsStore {
public:
    QSettingsDefaultsStore();
    explicit QSettingsDefaultsStore(const QString& iniPath);
    std::optional<QVariant> get(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    std::optional<QString> sync() override;
    QString folderPath() const override;

private:
    // Why the file cannot be written, found by writing a file of its size beside it.
    QString writeFailureCause() const;

    mutable QMutex mutex_;
    QString iniPath_;
    std::unique_ptr<QSettings> settings_;
    // What no write has reached the file with yet: a value, or nothing for a removal.
    QHash<QString, std::optional<QVariant>> unwritten_;
};

// In-memory store for tests.
class MemoryDefaultsStore final : public DefaultsStore {
public:
    std::optional<QVariant> get(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    mutable QMutex mutex_;
    QHash<QString, QVariant> values_;
};
