#pragma once

#include "models/Model.h"

#include <QAbstractListModel>
#include <functional>

// A list of models for views, one row per model. Roles: modelId, name, displayName,
// type, language, speed, accuracy, size, providerId, providerName, formatId, formatName,
// providerModelId, isCloud, isEnglishOnly, experimental, deprecated, downloadProgress.
// The API key is not among them.
class ModelListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ModelIdRole = Qt::UserRole + 1,
        NameRole,
        DisplayNameRole,
        TypeRole,
        LanguageRole,
        SpeedRole,
        AccuracyRole,
        SizeRole,
        ProviderIdRole,
        ProviderNameRole,
        FormatIdRole,
        FormatNameRole,
        ProviderModelIdRole,
        IsCloudRole,
        IsEnglishOnlyRole,
        ExperimentalRole,
        DeprecatedRole,
        DownloadProgressRole,
    };
    Q_ENUM(Role)

    explicit ModelListModel(QObject* parent = nullptr);

    // The download progress of a model id (0 when unset).
    void setProgressSource(std::function<double(const QString&)> source) { progress_ = std::move(source); }

    // Keeps the rows (and the views' delegates) when the ids are the same as before.
    void setModels(const QList<Model>& models);
    const QList<Model>& models() const { return models_; }
    QStringList ids() const;
    int count() const { return int(models_.size()); }
    // Tells the views that a model's progress changed.
    void progressChanged(const QString& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The roles of one row by name, for tests and scripts.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    QList<Model> models_;
    std::function<double(const QString&)> progress_;
};
