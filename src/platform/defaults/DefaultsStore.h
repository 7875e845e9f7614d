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
    virtual void sync() { }
};

// ~/.config/sayloft/sayloft.conf (XDG_CONFIG_HOME respected).
class QSettingsDefaultsStore final : public DefaultsStore {
public:
    QSettingsDefaultsStore();
    explicit QSettingsDefaultsStore(const QString& iniPath);
    std::optional<QVariant> get(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void sync() override;

private:
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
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
