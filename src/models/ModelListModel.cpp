/*
 * Keeps a copy of a model list and serves it to Qt views by role. setModels() replaces the copy
 * and picks the mildest signal that fits: none, dataChanged or a full reset. Progress is not
 * stored but asked from the source function at each read, so whoever changes it must call
 * progressChanged() for the views to notice.
 */
#include "models/ModelListModel.h"

ModelListModel::ModelListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QStringList ModelListModel::ids() const
{
    QStringList list;
    for (const Model& m : models_)
        list.append(m.id);
    return list;
}

void ModelListModel::setModels(const QList<Model>& models)
{
    bool sameRows = models.size() == models_.size();
    // Order counts as well: going from a, b to b, a is a reset, though the count stays the same
    // and countChanged is not emitted.
    for (qsizetype i = 0; sameRows && i < models.size(); ++i)
        sameRows = models[i].id == models_[i].id;
    if (sameRows) {
        if (models == models_)
            return;
        models_ = models;
        if (!models_.isEmpty())
            emit dataChanged(index(0), index(int(models_.size()) - 1));
        return;
    }
    // Compared before the assignment below, after which both sizes would be equal.
    const bool countChanges = models.size() != models_.size();
    beginResetModel();
    models_ = models;
    endResetModel();
    // Emitted after the reset has ended, so listeners that read count or rows find the new list.
    if (countChanges)
        emit countChanged();
}

void ModelListModel::progressChanged(const QString& id)
{
    // Runs through all rows without stopping, so an id that occurs twice is updated twice; an
    // unknown id emits nothing.
    for (int row = 0; row < models_.size(); ++row)
        if (models_[row].id == id)
            emit dataChanged(index(row), index(row), {DownloadProgressRole});
}

int ModelListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, and an actual row has no children.
    return parent.isValid() ? 0 : int(models_.size());
}

QVariant ModelListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= models_.size())
        return {};
    const Model& m = models_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole: return m.displayName();
    case ModelIdRole: return m.id;
    case NameRole: return m.name;
    case TypeRole: return modelTypeName(m.type);
    case LanguageRole: return m.language;
    case SpeedRole: return m.speed;
    case AccuracyRole: return m.accuracy;
    case SizeRole: return m.size;
    case ProviderIdRole: return m.provider.id;
    case ProviderNameRole: return m.provider.name;
    case FormatIdRole: return m.format.id;
    case FormatNameRole: return m.format.name;
    // A model without a provider's id gives an empty string, so scripts get a string in either
    // case.
    case ProviderModelIdRole: return m.modelID.value_or(QString());
    case IsCloudRole: return m.isCloud();
    case IsEnglishOnlyRole: return m.isEnglishOnly();
    case ExperimentalRole: return m.experimental;
    case DeprecatedRole: return m.deprecated;
    // Without a source, progress reads as 0.
    case DownloadProgressRole: return progress_ ? progress_(m.id) : 0.0;
    default: return {};
    }
}

// The names by which QML delegates and get() reach the values. A new role needs an entry here and
// a case in data(), or it stays unreachable by name or empty.
QHash<int, QByteArray> ModelListModel::roleNames() const
{
    return {
        {ModelIdRole, "modelId"},
        {NameRole, "name"},
        {DisplayNameRole, "displayName"},
        {TypeRole, "type"},
        {LanguageRole, "language"},
        {SpeedRole, "speed"},
        {AccuracyRole, "accuracy"},
        {SizeRole, "size"},
        {ProviderIdRole, "providerId"},
        {ProviderNameRole, "providerName"},
        {FormatIdRole, "formatId"},
        {FormatNameRole, "formatName"},
        {ProviderModelIdRole, "providerModelId"},
        {IsCloudRole, "isCloud"},
        {IsEnglishOnlyRole, "isEnglishOnly"},
        {ExperimentalRole, "experimental"},
        {DeprecatedRole, "deprecated"},
        {DownloadProgressRole, "downloadProgress"},
    };
}

QVariantMap ModelListModel::get(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= models_.size())
        return map;
    const auto names = roleNames();
    // Built on roleNames() and data(), so a script sees the same names and values as a delegate.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return map;
}
