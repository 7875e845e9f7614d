/*
 * Defines a picker option and a list model that C++ code fills and QML only reads. setChoices is
 * the one way to change the rows, and comparing whole lists, option by option, decides whether it
 * resets them.
 */
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The options of a picker: an id (the stored value) and the name shown.
struct Choice {
    QString id;
    QString name;
    // Compares id and name, so a renamed option counts as a change even when its id stays.
    bool operator==(const Choice&) const = default;
};

class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Choices come from a view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Starts above Qt::UserRole to keep clear of Qt's own roles such as DisplayRole.
    enum Role { IdRole = Qt::UserRole + 1, NameRole };

    explicit ChoiceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Resets the rows only when the choices differ.
    void setChoices(const QList<Choice>& choices);
    const QList<Choice>& choices() const { return choices_; }
    int count() const { return int(choices_.size()); }
    bool containsID(const QString& id) const { return indexOfID(id) >= 0; }
    // Returns -1 when no row has the id, which containsID relies on.
    Q_INVOKABLE int indexOfID(const QString& id) const;
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE QString nameAt(int row) const;

signals:
    void countChanged();

private:
    QList<Choice> choices_;
};
