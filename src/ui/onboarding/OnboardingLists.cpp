/*
 * Serves a flat list of languages, copied once at construction; the rows do not change afterwards,
 * so the model sends no row or reset signals.
 */
#include "ui/onboarding/OnboardingLists.h"

LanguageListModel::LanguageListModel(QObject* parent)
    : QAbstractListModel(parent)
{
    for (const Language& language : Language::allLanguages())
        languages_.append(language);
}

int LanguageListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(languages_.size());
}

QVariant LanguageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= languages_.size())
        return {};
    const Language& language = languages_[index.row()];
    switch (role) {
    case IdRole: return language.id;
    case NameRole:
    case Qt::DisplayRole: return language.name;
    default: return {};
    }
}

QHash<int, QByteArray> LanguageListModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}};
}
