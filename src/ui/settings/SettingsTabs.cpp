/*
 * Defines the fixed settings pages and the sidebar model that lays them out between gaps, with one
 * row that opens a separate window. The selection is kept as an id string and resolved on reading:
 * title() and selectedRow() both go through selectedTab(), which falls back to the first tab.
 * activate() turns a chosen row into a new selection or a callback, and nextTabRow() steps past
 * rows that are not tabs.
 */
#include "ui/settings/SettingsTabs.h"

#include <QHash>

namespace {
SettingsViewTab make(const char* id, const char* name, const char* icon)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(icon)};
}
} // namespace

const SettingsViewTab& SettingsViewTab::modes()
{
    // Built at the first call, here and in the functions below, so they can be used in any order
    // and the returned references stay valid.
    static const auto t = make("modes", "Modes", "sparkles");
    return t;
}
const SettingsViewTab& SettingsViewTab::models()
{
    static const auto t = make("models", "AI Models", "brain.fill");
    return t;
}
const SettingsViewTab& SettingsViewTab::configuration()
{
    static const auto t = make("configuration", "Configuration", "gear");
    return t;
}
const SettingsViewTab& SettingsViewTab::replacements()
{
    static const auto t = make("replacements", "Text Replacements", "character.cursor.ibeam");
    return t;
}
const SettingsViewTab& SettingsViewTab::vocabulary()
{
    static const auto t = make("vocabulary", "Vocabulary", "character.book.closed.fill");
    return t;
}
const SettingsViewTab& SettingsViewTab::audio()
{
    static const auto t = make("audio", "Audio", "speaker.wave.2.fill");
    return t;
}
const SettingsViewTab& SettingsViewTab::about()
{
    static const auto t = make("about", "About", "info.circle.fill");
    return t;
}
const SettingsViewTab& SettingsViewTab::history()
{
    static const auto t = make("history", "Recording History", "clock.fill");
    return t;
}

const QList<SettingsViewTab>& SettingsViewTab::tabs()
{
    // History is left out because it opens a window and is no page, so selectedTab("history")
    // gives the fallback. The first entry is that fallback; changing the order changes it.
    static const QList<SettingsViewTab> list{modes(),         models(), replacements(), vocabulary(),
                                             configuration(), audio(),  about()};
    return list;
}

const SettingsViewTab& SettingsViewTab::selectedTab(const QString& id)
{
    for (const SettingsViewTab& tab : tabs())
        if (tab.id == id)
            return tab;
    return tabs().first();
}

size_t qHash(const SettingsViewTab& tab, size_t seed)
{
    // Hashes the id alone, so tabs that compare equal must have the same id.
    return qHash(tab.id, seed);
}

SettingsSidebar::SettingsSidebar(std::function<void()> openRecordingHistory, bool showVoiceModels, QObject* parent)
    : QAbstractListModel(parent)
    , openRecordingHistory_(std::move(openRecordingHistory))
    , showVoiceModels_(showVoiceModels)
{
    // Row numbers follow this order: tabs at 0 to 3, 5, 6 and 9, gaps at 4 and 7, the window row
    // at 8. A gap carries an empty tab, so its name and icon are empty.
    rows_ = {{TabRow, SettingsViewTab::modes()},
             {TabRow, SettingsViewTab::models()},
             {TabRow, SettingsViewTab::replacements()},
             {TabRow, SettingsViewTab::vocabulary()},
             {Gap, {}},
             {TabRow, SettingsViewTab::configuration()},
             {TabRow, SettingsViewTab::audio()},
             {Gap, {}},
             {WindowRow, SettingsViewTab::history()},
             {TabRow, SettingsViewTab::about()}};
}

int SettingsSidebar::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SettingsSidebar::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case KindRole: return int(row.kind);
    // The window row reports no id although its tab has one, since it cannot become the selected
    // page.
    case TabIdRole: return row.kind == TabRow ? row.tab.id : QString();
    case Qt::DisplayRole:
    case NameRole: return row.tab.name;
    case IconRole: return row.tab.icon;
    case OpensWindowRole: return row.kind == WindowRow;
    default: return {};
    }
}

QHash<int, QByteArray> SettingsSidebar::roleNames() const
{
    return {{KindRole, "kind"},
            {TabIdRole, "tabId"},
            {NameRole, "name"},
            {IconRole, "icon"},
            {OpensWindowRole, "opensWindow"}};
}

void SettingsSidebar::setSelectedTabID(const QString& id)
{
    if (id == selectedTabID_)
        return;
    // Stored unchecked; an unknown id is replaced by the fallback only when it is read. The title
    // derives from the selection, hence the second signal.
    selectedTabID_ = id;
    emit selectedTabIDChanged();
    emit titleChanged();
}

QString SettingsSidebar::title() const
{
    const SettingsViewTab& tab = SettingsViewTab::selectedTab(selectedTabID_);
    // Only this page's title depends on the voice or language switch; its sidebar row keeps the
    // name "AI Models".
    if (tab.id == SettingsViewTab::models().id)
        return showVoiceModels_ ? QStringLiteral("Voice models") : QStringLiteral("Language models");
    return tab.name;
}

int SettingsSidebar::selectedRow() const
{
    // "audio" gives 6. "history" or an unknown id resolves to the modes tab first and gives 0.
    // Each page in tabs() has a row here, so the loop finds a match; a page added there needs a
    // row too.
    const QString id = SettingsViewTab::selectedTab(selectedTabID_).id;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == TabRow && rows_[i].tab.id == id)
            return i;
    return 0;
}

void SettingsSidebar::setShowVoiceModels(bool show)
{
    if (show == showVoiceModels_)
        return;
    showVoiceModels_ = show;
    emit showVoiceModelsChanged();
    emit titleChanged();
}

void SettingsSidebar::activate(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    switch (rows_[row].kind) {
    case TabRow: setSelectedTabID(rows_[row].tab.id); break;
    // Leaves the selection alone, so the current page stays shown behind the new window.
    case WindowRow:
        if (openRecordingHistory_)
            openRecordingHistory_();
        break;
    case Gap: break;
    }
}

int SettingsSidebar::nextTabRow(int row, int step) const
{
    if (step == 0)
        return row;
    // Only the sign of step counts; 3 moves no further than 1. Going down from row 3 skips the gap
    // and gives 5, and from 6 it passes the gap and the window row to 9. From 9 the loop runs off
    // the end and the row stays 9.
    for (int i = row + (step > 0 ? 1 : -1); i >= 0 && i < rows_.size(); i += (step > 0 ? 1 : -1))
        if (rows_[i].kind == TabRow)
            return i;
    return row;
}
