/*
 * Turns the manager's recordings into the rows, labels and actions of a searchable list. Rows flow
 * from HistoryManager through the filter model, and row numbers coming back from the view pass
 * through recordingAt, which undoes the filter's mapping. Menu actions go through recordingWithID
 * instead. Both lookups return pointers into the manager's own list, so a result must be used
 * before that list changes. Without a manager they return null and the actions do nothing.
 */
#include "ui/history/HistoryListViewModel.h"

#include "core/Notifications.h"

#include <QDir>

HistoryListViewModel::HistoryListViewModel(QObject* parent)
    : QObject(parent)
    , filter_(new RecordingFilterModel(this))
{
    connect(filter_, &RecordingFilterModel::searchTextChanged, this, &HistoryListViewModel::searchTextChanged);
}

void HistoryListViewModel::setHistoryManager(HistoryManager* manager)
{
    if (manager == manager_)
        return;
    // The old manager's signals must be cut first, or its changes would still refresh the labels
    // after the switch.
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    manager_ = manager;
    filter_->setSourceModel(manager);
    if (manager_) {
        connections_ << connect(manager_, &HistoryManager::allPulledChanged, this,
                                &HistoryListViewModel::countLineChanged)
                     << connect(manager_, &HistoryManager::totalRecordingCountChanged, this,
                                &HistoryListViewModel::countLineChanged)
                     << connect(manager_, &HistoryManager::selectedRecordingIDsChanged, this,
                                &HistoryListViewModel::processAgainEnabledChanged);
    }
    emit historyManagerChanged();
    emit countLineChanged();
    emit processAgainEnabledChanged();
}

void HistoryListViewModel::setSearchText(const QString& text)
{
    if (text == filter_->searchText())
        return;
    filter_->setSearchText(text);
    setLoadingMore(false);
}

QString HistoryListViewModel::countLine() const
{
    // The limit is exclusive: a total equal to pageSize still gives an empty line, one more gives
    // the text.
    if (!manager_ || !manager_->allPulled() || manager_->totalRecordingCount() <= HistoryManager::pageSize)
        return {};
    return QStringLiteral("%1 recordings").arg(manager_->totalRecordingCount());
}

bool HistoryListViewModel::processAgainEnabled() const
{
    // Zero or one selected recording allows the action, two or more block it.
    return !manager_ || manager_->selectedRecordingIDs().size() < 2;
}

const Recording* HistoryListViewModel::recordingAt(int row) const
{
    if (!manager_)
        return nullptr;
    const int source = filter_->sourceRow(row);
    return source >= 0 && source < manager_->recordings().size() ? &manager_->recordings().at(source) : nullptr;
}

const Recording* HistoryListViewModel::recordingWithID(const QString& recordingID, const QString& folderPath) const
{
    if (!manager_)
        return nullptr;
    if (!recordingID.isEmpty()) {
        if (const int row = manager_->rowOf(recordingID); row >= 0)
            return &manager_->recordings().at(row);
    }
    if (folderPath.isEmpty())
        return nullptr;
    // Cleaning both sides makes "/a/b/" and "/a/b" match. It works on the text alone, so symbolic
    // links are not resolved.
    const QString wanted = QDir::cleanPath(folderPath);
    for (const Recording& r : manager_->recordings())
        if (QDir::cleanPath(r.folderPath) == wanted)
            return &r;
    return nullptr;
}

void HistoryListViewModel::rowAppeared(int row)
{
    const Recording* r = recordingAt(row);
    // A non-null r implies a manager, which is why manager_ is used here unchecked.
    if (!r || manager_->allPulled() || manager_->recordings().isEmpty())
        return;
    if (r->id == manager_->recordings().last().id)
        loadMore();
}

void HistoryListViewModel::loadMore()
{
    if (isLoadingMore_ || !manager_)
        return;
    // Set before the call, so that a callback running at once still leaves the flag false. The
    // QPointer covers the other extreme, a load that finishes after this object is gone.
    setLoadingMore(true);
    ++fullLoads_;
    QPointer<HistoryListViewModel> self(this);
    manager_->loadAllInBackground([self] {
        if (self)
            self->setLoadingMore(false);
    });
}

void HistoryListViewModel::click(int row, bool extend)
{
    if (const Recording* r = recordingAt(row))
        manager_->select(*r, extend);
}

void HistoryListViewModel::processAgain(const QString& recordingID, const QString& folderPath)
{
    if (!processAgainEnabled())
        return;
    if (const Recording* r = recordingWithID(recordingID, folderPath))
        emit Notifications::hub().startTranscribeFromFile(QDir(r->folderPath).filePath(QStringLiteral("output.wav")));
}

void HistoryListViewModel::deleteRecording(const QString& recordingID, const QString& folderPath)
{
    const Recording* r = recordingWithID(recordingID, folderPath);
    if (!r)
        return;
    // With A, B and C selected, deleting from B's menu removes all three, while D's menu removes D
    // alone.
    if (manager_->selectedRecordingIDs().contains(r->id))
        manager_->deleteSelectedRecordings();
    else
        manager_->deleteRecording(QString(r->folderPath));
}

void HistoryListViewModel::setLoadingMore(bool loading)
{
    if (loading == isLoadingMore_)
        return;
    isLoadingMore_ = loading;
    emit isLoadingMoreChanged();
}
