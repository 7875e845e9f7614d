/*
 * Offers QML a list of languages filled in the constructor and only read afterwards, which is why
 * count can be a CONSTANT property.
 */
#pragma once

#include "engines/Language.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The recognition languages of the language page, "auto" last; roles id and name.
class LanguageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the language page")
    Q_PROPERTY(int count READ count CONSTANT)
public:
    // Starts above Qt::UserRole so that neither value collides with Qt's own roles; data also
    // answers Qt::DisplayRole, with the name.
    enum Role { IdRole = Qt::UserRole + 1, NameRole };
    explicit LanguageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(languages_.size()); }
    const QList<Language>& languages() const { return languages_; }

private:
    QList<Language> languages_;
};
