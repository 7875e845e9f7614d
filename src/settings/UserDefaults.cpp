/*
 * Serves typed settings by laying stored values over a table of defaults. A write goes to the
 * store, is flushed, and is then read back, so that the QML map and the valueChanged signal both
 * carry the value as readers will see it. Writes from QML enter through the map and take the same
 * path.
 */
#include "settings/UserDefaults.h"

#include "platform/alerts/Alerts.h"
#include "core/Logging.h"
#include "platform/defaults/DefaultsStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QQmlPropertyMap>
#include <QThread>

namespace {

enum class SettingType { Bool, Int, Double, String, Optional };

struct SettingRow {
    SettingType type;
    QVariant defaultValue;
};

const QHash<QString, SettingRow>& table()
{
    static const QHash<QString, SettingRow> rows = [] {
        QHash<QString, SettingRow> r;
// Each row of the included list expands to one insert, with the key's own name as the text key.
// The header expands the same list into the SettingsKey constants, which keeps names and defaults
// in step.
#define SETTING(key, type, def) r.insert(QStringLiteral(#key), SettingRow{SettingType::type, QVariant(def)});
#include "settings/StoredSettingsKeys.def"
#undef SETTING
        return r;
    }();
    return rows;
}

QVariant coerce(const QVariant& stored, SettingType type)
{
    // INI files hand every value back as a string; bring it to the declared type.
    switch (type) {
    case SettingType::Bool:
        if (stored.typeId() == QMetaType::QString) {
            // Case and outer spaces do not matter, so " Yes " is true. Other words, "on" among
            // them, are false.
            const QString s = stored.toString().trimmed().toLower();
            return QVariant(s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes"));
        }
        return QVariant(stored.toBool());
    // Text that is not a number becomes 0 here, not the table's default.
    case SettingType::Int: return QVariant(stored.toInt());
    case SettingType::Double: return QVariant(stored.toDouble());
    case SettingType::String: return QVariant(stored.toString());
    case SettingType::Optional: return stored;
    }
    return stored;
}

// Sends assignments made in QML to the settings. The owner is also the parent object, so it
// outlives the map.
class DefaultsPropertyMap final : public QQmlPropertyMap {
public:
    explicit DefaultsPropertyMap(UserDefaults* owner)
        : QQmlPropertyMap(owner)
        , owner_(owner)
    {
    }

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override
    {
        owner_->setValue(key, input);
        // The map keeps what is returned here, which is the value read back rather than the raw
        // input.
        return owner_->value(key);
    }

private:
    UserDefaults* owner_;
};

} // namespace

UserDefaults& UserDefaults::standard()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static UserDefaults* instance = new UserDefaults(std::make_unique<QSettingsDefaultsStore>());
    return *instance;
}

void UserDefaults::installStore(std::unique_ptr<DefaultsStore> store)
{
    // Swapping the store emits nothing, and a property map that is already built keeps a key's old
    // value until that key is set or removed.
    current().store_ = std::move(store);
}

UserDefaults::UserDefaults(std::unique_ptr<DefaultsStore> store)
    : store_(std::move(store))
{
}

QVariant UserDefaults::value(const QString& key) const
{
    const auto& rows = table();
    auto row = rows.constFind(key);
    auto stored = store_->get(key);
    // A key outside the table has no declared type, so its stored value is returned without
    // conversion.
    if (row == rows.constEnd())
        return stored.value_or(QVariant());
    if (!stored || !stored->isValid())
        return row->defaultValue;
    return coerce(*stored, row->type);
}

QVariant UserDefaults::storedValue(const QString& key) const
{
    return store_->get(key).value_or(QVariant());
}

bool UserDefaults::contains(const QString& key) const
{
    return store_->get(key).has_value();
}

// Emits even when the value is the same as before, and also after a failed write.
void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    store_->set(key, value);
    writeStore();
    const QVariant now = this->value(key);
    // insert does not pass through updateValue, so this cannot loop back into setValue.
    if (qmlMap_ && qmlMap_->value(key) != now)
        qmlMap_->insert(key, now);
    emit valueChanged(key, now);
}

void UserDefaults::remove(const QString& key)
{
    store_->remove(key);
    writeStore();
    // With the stored value gone, this reads the default, and observers receive that.
    const QVariant now = value(key);
    if (qmlMap_)
        qmlMap_->insert(key, now);
    emit valueChanged(key, now);
}

void UserDefaults::writeStore()
{
    const std::optional<QString> cause = store_->sync();
    const QString folder = store_->folderPath();
    if (!cause) {
        if (writeFailing_)
            qCInfo(lcSettings).noquote() << QStringLiteral("The settings are written to %1 again").arg(folder);
        writeFailing_ = false;
        return;
    }
    if (writeFailing_)
        return;
    // Set before the alert, so a write made while it is shown does not raise another. For writes
    // that fail, fail, work and fail, the first and the fourth show an alert.
    writeFailing_ = true;
    qCCritical(lcSettings).noquote() << QStringLiteral("Could not write the settings to %1: %2").arg(folder, *cause);
    showErrorAlert(QStringLiteral("Could not save the settings"),
                   QStringLiteral("The settings could not be written to %1: %2. Changes hold until Sayloft quits; "
                                  "they are saved with the next change once the folder can be written.")
                       .arg(folder, *cause));
}

// The typed readers turn an invalid value, such as an absent key without a default, into false, 0
// or an empty string.
bool UserDefaults::boolValue(const QString& key) const
{
    return value(key).toBool();
}
int UserDefaults::intValue(const QString& key) const
{
    return value(key).toInt();
}
double UserDefaults::doubleValue(const QString& key) const
{
    return value(key).toDouble();
}
QString UserDefaults::stringValue(const QString& key) const
{
    return value(key).toString();
}

QVariant UserDefaults::defaultValue(const QString& key)
{
    auto row = table().constFind(key);
    return row == table().constEnd() ? QVariant() : row->defaultValue;
}

bool UserDefaults::isKnownKey(const QString& key)
{
    return table().contains(key);
}

QStringList UserDefaults::knownKeys()
{
    QStringList keys = table().keys();
    // Hash order can differ between runs; sorting makes the result stable.
    keys.sort();
    return keys;
}

// The handler is not called for the present value, so a caller that needs it must read it
// separately.
void UserDefaults::observe(const QString& key, QObject* context, std::function<void(const QVariant&)> handler)
{
    connect(this, &UserDefaults::valueChanged, context,
            [key, handler = std::move(handler)](const QString& changed, const QVariant& value) {
                if (changed == key)
                    handler(value);
            });
}

QQmlPropertyMap* UserDefaults::qmlPropertyMap()
{
    // Built on first request; until then setValue and remove have no map to update. Filling it
    // with insert writes nothing to the store.
    if (!qmlMap_) {
        qmlMap_ = new DefaultsPropertyMap(this);
        for (const QString& key : knownKeys())
            qmlMap_->insert(key, value(key));
    }
    return qmlMap_;
}
