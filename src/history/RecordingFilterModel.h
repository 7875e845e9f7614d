#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// The search of the history list: the recording's result text contains the search text,
// both lower-cased and NFC-normalised, so that a precomposed and a combining accent
// match. Nothing is trimmed; an empty search matches everything.
bool recordingMatchesSearch(const QString& result, const QString& searchText);

// The history list model filtered by a search text, in the list's order.
class RecordingFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit RecordingFilterModel(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    int count() const { return rowCount(); }
    // The source row of a shown row, -1 when out of range.
    Q_INVOKABLE int sourceRow(int row) const;

signals:
    void searchTextChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString searchText_;
    QString needle_;
};
