/*
 * Filters the history list by comparing folded text. The model keeps the search text folded in
 * needle_, so a pass over the rows folds only each row's result. filterAcceptsRow repeats the rule
 * of recordingMatchesSearch with that stored needle, so the two have to change together.
 */
#include "history/RecordingFilterModel.h"

#include "history/HistoryManager.h"

namespace {

QString folded(const QString& text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

} // namespace

bool recordingMatchesSearch(const QString& result, const QString& searchText)
{
    if (searchText.isEmpty())
        return true;
    return folded(result).contains(folded(searchText));
}

RecordingFilterModel::RecordingFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // The count property has no signal of its own in the proxy, so each structural change of the
    // shown rows is passed on as countChanged.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &RecordingFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RecordingFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &RecordingFilterModel::countChanged);
}

void RecordingFilterModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    // Must be set before the filter is invalidated, since filterAcceptsRow reads it during that
    // call.
    needle_ = folded(text);
    invalidateRowsFilter();
    emit searchTextChanged();
    emit countChanged();
}

int RecordingFilterModel::sourceRow(int row) const
{
    const QModelIndex i = mapToSource(index(row, 0));
    return i.isValid() ? i.row() : -1;
}

bool RecordingFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (needle_.isEmpty())
        return true;
    const QString result = sourceModel()->index(sourceRow, 0, sourceParent).data(HistoryManager::ResultRole).toString();
    return folded(result).contains(needle_);
}
