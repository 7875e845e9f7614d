/*
 * Keeps prompt examples as a flat Qt list model and wraps each change in the notifications that
 * attached views rely on. A reset replaces everything and makes views rebuild, while insert,
 * remove and update report single rows so that the other rows stay as they are. Rows are matched
 * by ID: removal and update act on every match, a lookup returns the first.
 */
#include "ui/modes/PromptExampleListModel.h"

#include <QTextBoundaryFinder>

PromptExampleListModel::PromptExampleListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int PromptExampleListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent would be one of the rows, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(examples_.size());
}

QVariant PromptExampleListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= examples_.size())
        return {};
    const PromptExample& e = examples_.at(index.row());
    switch (role) {
    case ExampleIDRole: return e.idText();
    case InputRole: return e.input;
    case OutputRole: return e.output;
    case PreviewRole: return preview(e.input);
    default: return {};
    }
}

QHash<int, QByteArray> PromptExampleListModel::roleNames() const
{
    return {{ExampleIDRole, "exampleID"}, {InputRole, "input"}, {OutputRole, "output"}, {PreviewRole, "preview"}};
}

void PromptExampleListModel::reset(const QList<PromptExample>& examples)
{
    // Compared before the assignment, since afterwards both sizes are equal.
    const bool countChanges = examples.size() != examples_.size();
    beginResetModel();
    examples_ = examples;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void PromptExampleListModel::insertFirst(const PromptExample& example)
{
    beginInsertRows({}, 0, 0);
    examples_.prepend(example);
    endInsertRows();
    emit countChanged();
}

void PromptExampleListModel::removeID(const QUuid& id)
{
    bool removed = false;
    // Runs backwards so that a removal does not shift rows still to be visited: with matches at 1
    // and 3, row 3 goes first and row 1 is still row 1. Each match gets its own begin and end pair
    // because matches need not be adjacent.
    for (int i = int(examples_.size()) - 1; i >= 0; --i) {
        if (examples_.at(i).id != id)
            continue;
        beginRemoveRows({}, i, i);
        examples_.removeAt(i);
        endRemoveRows();
        removed = true;
    }
    if (removed)
        emit countChanged();
}

void PromptExampleListModel::update(const PromptExample& example)
{
    for (int i = 0; i < examples_.size(); ++i) {
        if (examples_.at(i).id != example.id)
            continue;
        examples_[i] = example;
        // The preview is derived from the input, so it is reported as well; the ID is what matched
        // and cannot have changed.
        emit dataChanged(index(i), index(i), {InputRole, OutputRole, PreviewRole});
    }
}

int PromptExampleListModel::indexOfID(const QUuid& id) const
{
    for (int i = 0; i < examples_.size(); ++i)
        if (examples_.at(i).id == id)
            return i;
    return -1;
}

QString PromptExampleListModel::preview(const QString& text, int graphemes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    // Counts whole grapheme clusters, so an emoji or accented letter made of several code units is
    // not cut. For "abc" and 2 the boundaries are 1 and 2, giving "ab"; for 5 the finder runs out
    // after 3 and returns -1, so the whole text comes back. A limit of 0 gives an empty string.
    while (count < graphemes) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}
