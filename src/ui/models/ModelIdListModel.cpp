/*
 * Keeps a flat list of id and name pairs for a picker and translates between ids and rows. New
 * contents arrive as one model reset.
 */
#include "ui/models/ModelIdListModel.h"

void ModelIdListModel::setEntries(const QList<Entry>& entries)
{
    // Equal contents cause no reset, so an attached view keeps its state.
    if (entries == entries_)
        return;
    // Compared before the assignment, which overwrites the old size.
    const bool countChanges = entries.size() != entries_.size();
    beginResetModel();
    entries_ = entries;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// With duplicate ids the first row wins.
int ModelIdListModel::indexOf(const QString& id) const
{
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id)
            return i;
    return -1;
}

QString ModelIdListModel::idAt(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_[row].id : QString();
}

int ModelIdListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ModelIdListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const Entry& e = entries_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return e.name;
    case ItemIdRole: return e.id;
    default: return {};
    }
}

QHash<int, QByteArray> ModelIdListModel::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {NameRole, "name"}};
}
