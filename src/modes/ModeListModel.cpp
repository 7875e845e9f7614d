/*
 * Serves two read-only list models to views: the manager's modes, held as a snapshot together with
 * the active key, and a fixed list of templates. A notification only queues a reading; refresh()
 * then replaces rows and key together inside a model reset. Row lookups and data() answer from
 * that snapshot, while voice model names and template icons are looked up at each request.
 */
#include "modes/ModeListModel.h"

#include "core/Notifications.h"
#include "engines/Language.h"
#include "models/ModelManager.h"
#include "modes/ModeManager.h"
#include "modes/ModeTemplates.h"

#include <QTimer>

ModeListModel::ModeListModel(ModeManager* manager, QObject* parent)
    : QAbstractListModel(parent)
    , manager_(manager)
{
    connect(&Notifications::hub(), &Notifications::modeStateUpdated, this, &ModeListModel::scheduleRefresh);
    connect(&Notifications::hub(), &Notifications::modeActiveUpdate, this, &ModeListModel::scheduleRefresh);
    if (manager_)
        connect(manager_, &ModeManager::activeModeKeyChanged, this, &ModeListModel::scheduleRefresh);
    // The first reading is queued as well, so the constructor does not call back into the manager,
    // which may be creating this model in modeList(). Until the event loop runs or refresh() is
    // called, the model has no rows.
    scheduleRefresh();
}

void ModeListModel::scheduleRefresh()
{
    // Several notifications of one change give one reading.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // Passing this as the context drops the call if the model is destroyed first. The flag is
    // tested again because a direct refresh() in between clears it, and the queued one then has
    // nothing to do.
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_)
            refresh();
    });
}

void ModeListModel::refresh()
{
    // Cleared before the reading, so a notification that arrives during it can queue another.
    refreshPending_ = false;
    const int before = count();
    beginResetModel();
    modes_ = manager_ ? manager_->modes() : QList<Mode>();
    activeKey_ = manager_ ? manager_->activeModeKey() : QString();
    endResetModel();
    // Emitted after the reset has ended, so a handler that reads the rows already sees the new
    // ones.
    if (count() != before)
        emit countChanged();
}

int ModeListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(modes_.size());
}

Mode ModeListModel::modeAt(int row) const
{
    return row >= 0 && row < modes_.size() ? modes_.at(row) : Mode::defaultMode();
}

int ModeListModel::indexOfKey(const QString& key) const
{
    for (int i = 0; i < modes_.size(); ++i)
        if (modes_.at(i).key == key)
            return i;
    return -1;
}

QVariant ModeListModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so only the upper end needs a test, for example for an
    // index kept from a longer list.
    if (!index.isValid() || index.row() >= modes_.size())
        return {};
    const Mode& mode = modes_.at(index.row());
    // A lambda, so that the model lookup runs only for the two roles that show the name. Without a
    // manager, a model manager or a known ID the name is empty, and the detail line then starts
    // with " - ".
    auto voiceModelName = [&] {
        ModelManager* models = manager_ ? manager_->modelManager() : nullptr;
        const auto model = models ? models->voiceModel(mode.voiceModelID) : std::nullopt;
        return model ? model->displayName() : QString();
    };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return mode.name;
    case KeyRole: return mode.key;
    case VoiceModelIDRole: return mode.voiceModelID;
    case VoiceModelNameRole: return voiceModelName();
    case LanguageNameRole: return Language::find(mode.language).name;
    case DetailRole: return voiceModelName() + QStringLiteral(" - ") + Language::find(mode.language).name;
    // Compared with the key of the last refresh, so the mark moves together with the rows.
    case IsActiveRole: return mode.key == activeKey_;
    case IsLoftRole: return mode.key == ModeManager::loftModeKey();
    default: return {};
    }
}

QHash<int, QByteArray> ModeListModel::roleNames() const
{
    return {{KeyRole, "key"},
            {NameRole, "name"},
            {VoiceModelIDRole, "voiceModelID"},
            {VoiceModelNameRole, "voiceModelName"},
            {LanguageNameRole, "languageName"},
            {DetailRole, "detail"},
            {IsActiveRole, "isActive"},
            {IsLoftRole, "isLoft"}};
}

ModeTemplateListModel::ModeTemplateListModel(QList<Mode> templates, QObject* parent)
    : QAbstractListModel(parent)
    , templates_(std::move(templates))
{
}

int ModeTemplateListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(templates_.size());
}

QString ModeTemplateListModel::templateIcon(const QString& name)
{
    for (const ModeConfiguration& t : modeTemplates())
        if (t.name == name)
            return t.icon;
    return QStringLiteral("sparkle");
}

QVariant ModeTemplateListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= templates_.size())
        return {};
    const Mode& mode = templates_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return mode.name;
    case KeyRole: return mode.key;
    case IconRole: return templateIcon(mode.name);
    case DescriptionRole: return mode.description;
    default: return {};
    }
}

QHash<int, QByteArray> ModeTemplateListModel::roleNames() const
{
    return {{KeyRole, "key"}, {NameRole, "name"}, {IconRole, "icon"}, {DescriptionRole, "description"}};
}
