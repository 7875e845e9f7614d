#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

// One tab of the settings window. Equal when all four fields are; hashed by id alone.
struct SettingsViewTab {
    QString id;
    QString name;
    QString icon;
    QColor color = Qt::black; // every tab's; nothing draws with it

    bool operator==(const SettingsViewTab&) const = default;

    static const SettingsViewTab& modes();
    static const SettingsViewTab& models();
    static const SettingsViewTab& configuration();
    static const SettingsViewTab& replacements();
    static const SettingsViewTab& vocabulary();
    static const SettingsViewTab& audio();
    static const SettingsViewTab& about();
    static const SettingsViewTab& history();
    // The tabs with a pane, in the window's order (history opens a window instead).
    static const QList<SettingsViewTab>& tabs();
    // The tab whose id is id, else the first tab.
    static const SettingsViewTab& selectedTab(const QString& id);
};

size_t qHash(const SettingsViewTab& tab, size_t seed = 0);

// The sidebar of the settings window: tab rows, the two gaps, and the "Recording History"
// row that opens the History window. Holds the selection (selectedTabID) and whether the
// AI Models pane shows its voice models.
class SettingsSidebar : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString selectedTabID READ selectedTabID WRITE setSelectedTabID NOTIFY selectedTabIDChanged)
    // The pane's title: the tab's name, or on the AI Models tab the list it shows.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The id of the tab shown: selectedTabID, or the first tab's when it matches none.
    Q_PROPERTY(QString shownTabID READ shownTabID NOTIFY selectedTabIDChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedTabIDChanged)
    Q_PROPERTY(bool showVoiceModels READ showVoiceModels WRITE setShowVoiceModels NOTIFY showVoiceModelsChanged)
public:
    enum Kind { TabRow, Gap, WindowRow };
    Q_ENUM(Kind)
    enum Role { KindRole = Qt::UserRole + 1, TabIdRole, NameRole, IconRole, OpensWindowRole };

    explicit SettingsSidebar(std::function<void()> openRecordingHistory, bool showVoiceModels = true,
                             QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString selectedTabID() const { return selectedTabID_; }
    void setSelectedTabID(const QString& id);
    QString title() const;
    QString shownTabID() const { return SettingsViewTab::selectedTab(selectedTabID_).id; }
    // The row of the selected tab (the first tab's row when the id matches none).
    int selectedRow() const;
    bool showVoiceModels() const { return showVoiceModels_; }
    void setShowVoiceModels(bool show);

    // A click on a row: a tab row selects its tab, the history row opens the History
    // window and leaves the selection, a gap does nothing.
    Q_INVOKABLE void activate(int row);
    // The row an arrow key moves to from row (step -1 up, +1 down): the next tab row,
    // skipping gaps and the history row; row itself at either end.
    Q_INVOKABLE int nextTabRow(int row, int step) const;

signals:
    void selectedTabIDChanged();
    void showVoiceModelsChanged();
    void titleChanged();

private:
    struct Row {
        Kind kind;
        SettingsViewTab tab;
    };
    QList<Row> rows_;
    std::function<void()> openRecordingHistory_;
    QString selectedTabID_ = QStringLiteral("modes");
    bool showVoiceModels_ = true;
};
