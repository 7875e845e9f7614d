/*
 * Declares the list model behind the provider and model pickers. Its owner replaces the rows
 * through setEntries(), while QML reads them by role or row and turns a chosen row back into an
 * id.
 */
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Picker rows: an id (the tag) and the name shown. Roles: itemId, name.
class ModelIdListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Picker rows belong to the custom model sheet.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Entry {
        QString id;
        QString name;
        // Compares id and name, so setEntries() also notices a mere renaming.
        bool operator==(const Entry&) const = default;
    };
    enum Role { ItemIdRole = Qt::UserRole + 1, NameRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<Entry>& entries);
    const QList<Entry>& entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    // The row of the id, or -1.
    Q_INVOKABLE int indexOf(const QString& id) const;
    // Gives an empty string for a row out of range, such as -1.
    Q_INVOKABLE QString idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Entry> entries_;
};
