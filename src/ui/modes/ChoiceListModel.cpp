/*
 * Serves a flat list of id and name pairs to views and replaces it as a whole through setChoices,
 * which leaves an equal list alone. The lookups by id or row read the same stored list and answer
 * -1 or a null string when nothing fits.
 */
#include "ui/modes/ChoiceListModel.h"

ChoiceListModel::ChoiceListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : int(choices_.size());
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= choices_.size())
        return {};
    const Choice& c = choices_.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case Qt::DisplayRole:
    case NameRole: return c.name;
    default: return {};
    }
}

QHash<int, QByteArray> ChoiceListModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {Qt::DisplayRole, "display"}};
}

void ChoiceListModel::setChoices(const QList<Choice>& choices)
{
    if (choices == choices_)
        return;
    beginResetModel();
    choices_ = choices;
    endResetModel();
    emit countChanged(); // also a revision: bindings over indexOfID re-run
}

int ChoiceListModel::indexOfID(const QString& id) const
{
    // The first match wins when two rows share an id.
    for (int i = 0; i < choices_.size(); ++i)
        if (choices_.at(i).id == id)
            return i;
    return -1;
}

QString ChoiceListModel::idAt(int row) const
{
    return row >= 0 && row < choices_.size() ? choices_.at(row).id : QString();
}

QString ChoiceListModel::nameAt(int row) const
{
    return row >= 0 && row < choices_.size() ? choices_.at(row).name : QString();
}
