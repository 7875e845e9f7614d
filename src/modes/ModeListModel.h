#pragma once

#include "modes/Mode.h"

#include <QAbstractListModel>
#include <QList>

class ModeManager;

// The modes of the mode manager for a view: one row per mode in the manager's order,
// with the detail line and the active and Loft Mode marks. Re-reads the manager on
// modeStateUpdated, modeActiveUpdate and a change of the active key.
class ModeListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        NameRole,
        VoiceModelIDRole,
        VoiceModelNameRole,
        LanguageNameRole,
        DetailRole, // "<voice model> - <language>"
        IsActiveRole,
        IsLoftRole,
    };
    Q_ENUM(Role)

    explicit ModeListModel(ModeManager* manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(modes_.size()); }
    const QList<Mode>& modes() const { return modes_; }
    // The row's mode as the manager listed it; the default mode when out of range.
    Mode modeAt(int row) const;
    Q_INVOKABLE int indexOfKey(const QString& key) const;
    // Reads the manager again now.
    Q_INVOKABLE void refresh();

signals:
    void countChanged();

private:
    void scheduleRefresh();

    ModeManager* manager_;
    QList<Mode> modes_;
    QString activeKey_;
    bool refreshPending_ = false;
};

// The built-in templates of a new mode, in order, with each template's icon.
class ModeTemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, IconRole, DescriptionRole };
    Q_ENUM(Role)

    explicit ModeTemplateListModel(QList<Mode> templates, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Mode>& templates() const { return templates_; }
    // The icon of the first built-in template with this name; "sparkle" when none has it.
    static QString templateIcon(const QString& name);

private:
    QList<Mode> templates_;
};
