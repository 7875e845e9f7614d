#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "core/ServiceLocator.h"
#include "platform/defaults/DefaultsStore.h"
class QQmlPropertyMap;

// Key names of the stored settings, one constant per row of StoredSettingsKeys.def.
namespace SettingsKey {
#define SETTING(key, type, def) inline constexpr char key[] = #key;
#include "settings/StoredSettingsKeys.def"
#undef SETTING
} // namespace SettingsKey

// The stored settings: values from a DefaultsStore, defaults from the one table.
// Main-thread object; reads are safe from any thread.
class UserDefaults : public QObject, public ServiceLocator<UserDefaults> {
    Q_OBJECT
public:
    explicit UserDefaults(std::unique_ptr<DefaultsStore> store);
    // Replaces the backing store of the current settings (tests install a MemoryDefaultsStore).
    static void installStore(std::unique_ptr<DefaultsStore> store);

    // The stored value, or the table's default when the key is absent.
    Q_INVOKABLE QVariant value(const QString& key) const;
    // The stored value only; an invalid QVariant when absent.
    Q_INVOKABLE QVariant storedValue(const QString& key) const;
    Q_INVOKABLE bool contains(const QString& key) const;
    Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
    Q_INVOKABLE void remove(const QString& key);

    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    QString stringValue(const QString& key) const;

    // The table's default of a key (invalid for optional keys and unknown keys).
    static QVariant defaultValue(const QString& key);
    static bool isKnownKey(const QString& key);
    static QStringList knownKeys();

    // Calls handler with the new value whenever key changes, until context is destroyed.
    void observe(const QString& key, QObject* context, std::function<void(const QVariant&)> handler);

    // A property map with one property per known key, for QML bindings.
    QQmlPropertyMap* qmlPropertyMap();

signals:
    void valueChanged(const QString& key, const QVariant& value);

private:
    friend ServiceLocator<UserDefaults>;
    static UserDefaults& standard(); // the stored settings file
    // Writes the store; a failure is told once, in an alert naming the folder and the cause,
    // and again only after a write worked in between.
    void writeStore();
    std::unique_ptr<DefaultsStore> store_;
    bool writeFailing_ = false;
    QQmlPropertyMap* qmlMap_ = nullptr;
};
