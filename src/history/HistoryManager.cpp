/*
 * Keeps the history rows in step with the recording folders on disk and tracks the user's
 * selection. Loads read folders through the store and replace the rows in one model reset; a load
 * on another thread parks its result in a mutex-guarded queue that the object's own thread drains.
 * Selection requests are queued too and resolved against the rows present when they run, after
 * which the speaker and segment models are refilled. Row ids can change on a reload, so several
 * lookups compare cleaned folder paths instead. Deletions and speaker edits go to disk first and
 * reach the rows only after success.
 */
#include "history/HistoryManager.h"

#include "core/Logging.h"
#include "core/Notifications.h"

#include <QDir>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace {

// The single text form of an id: upper case, no braces. Roles, properties and rowOf must all go
// through it, or their texts would stop matching each other.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// An absent value becomes an invalid QVariant, which a view can tell apart from a present but
// empty string.
QVariant optionalText(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// The row's one-line preview: the language-model text when present, else the result,
// else "No result".
QString previewText(const RecordingMetadata& m)
{
    // Presence decides here, not content: an llmResult that is set but empty gives an empty
    // preview and does not fall back to the result.
    if (m.llmResult)
        return *m.llmResult;
    return m.result.isEmpty() ? QStringLiteral("No result") : m.result;
}

} // namespace

HistoryManager::HistoryManager(Loftdiarize* loftdiarize, QObject* parent)
    : QAbstractListModel(parent)
    , loftdiarize_(loftdiarize)
    , segments_(new HistorySegmentModel(this))
    , speakers_(new RecordingSpeakerModel(this))
{
    // The hub announces a finished recording with its folder path; the handler reads that folder
    // and updates or inserts the row.
    QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, this, &HistoryManager::recordingSaved);
    QObject::connect(speakers_, &RecordingSpeakerModel::namesChanged, this,
                     &HistoryManager::selectedRecordingSpeakerNamesChanged);
}

int HistoryManager::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : int(recordings_.size());
}

QVariant HistoryManager::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= recordings_.size())
        return {};
    const Recording& r = recordings_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ResultRole: return r.metadata.result;
    case IdRole: return idText(r.id);
    case FolderRole: return r.folderPath;
    case AudioRole: return r.audioPath;
    case LlmResultRole: return optionalText(r.metadata.llmResult);
    case ModeNameRole: return optionalText(r.metadata.modeName);
    case DurationRole: return r.durationString;
    case DateRole: return r.dateString;
    case TimeRangeRole: return r.timeRangeString;
    case DatetimeRole: return r.datetimeISOString;
    // A row counts as selected through either the id list or the single id. The single id starts
    // as a fresh random UUID, which matches no row until a selection is applied.
    case SelectedRole: return selectedRecordingIDs_.contains(r.id) || selectedRecordingID_ == r.id;
    case PreviewRole: return previewText(r.metadata);
    default: return {};
    }
}

QHash<int, QByteArray> HistoryManager::roleNames() const
{
    return {{IdRole, "recordingID"},
            {FolderRole, "folderPath"},
            {AudioRole, "audioPath"},
            {ResultRole, "result"},
            {LlmResultRole, "llmResult"},
            {ModeNameRole, "modeName"},
            {DurationRole, "durationString"},
            {DateRole, "dateString"},
            {TimeRangeRole, "timeRangeString"},
            {DatetimeRole, "datetimeISOString"},
            {SelectedRole, "selected"},
            {PreviewRole, "preview"}};
}

int HistoryManager::rowOf(const QString& recordingID) const
{
    for (qsizetype k = 0; k < recordings_.size(); ++k) {
        // Upper-casing the argument makes the search indifferent to letter case; a text with
        // braces still matches nothing.
        if (idText(recordings_.at(k).id) == recordingID.toUpper())
            return int(k);
    }
    return -1;
}

void HistoryManager::setSelectedRecordingSpeakerName(qint64 number, const QString& name)
{
    speakers_->setName(number, name);
}

void HistoryManager::setSelectedRecordingIDs(const QList<QUuid>& ids)
{
    // Replaces only the id list. The single selected id and the selected recording's value stay,
    // so the row with that single id still reports SelectedRole as true.
    selectedRecordingIDs_ = ids;
    emit selectedRecordingIDsChanged();
    selectionRolesChanged();
}

void HistoryManager::setSelectedRecording(const Recording& recording)
{
    // Swaps the value and notifies, nothing more: the list row and the speaker and segment models
    // keep their contents until they are updated separately.
    selectedRecording_ = recording;
    emit selectedRecordingChanged();
}

void HistoryManager::loadFirstPage()
{
    setRecordings(fetchRecordings(pageSize, false));
    // The list holds one page again: it loads on as its last row comes into view.
    setAllPulled(false);
    selectFirst();
}

void HistoryManager::loadAll()
{
    // On the object's own thread the model can be reset directly. Any other thread must take the
    // queued route below, because model resets and property signals belong to the thread the views
    // use.
    if (QThread::currentThread() == thread()) {
        setRecordings(fetchRecordings(0, true));
        setAllPulled(true);
        return;
    }
    RecordingStore::Listing listing = store_.list(0, true);
    {
        // The lock covers only the push; the slow folder listing above has already finished, so
        // the main thread is never held up by disk reads here.
        std::lock_guard lock(pendingMutex_);
        pending_.push_back({std::move(listing.recordings), listing.count, listing.failed});
    }
    // Queued before this returns, so it runs ahead of anything the caller queues next.
    QMetaObject::invokeMethod(this, "applyPendingLoad", Qt::QueuedConnection);
}

void HistoryManager::applyPendingLoad()
{
    PendingLoad next;
    {
        // Each queued call takes one entry from the front, so several background loads are applied
        // in the order they were pushed. The lock is released before the rows change, which keeps
        // signal handlers from running while it is held.
        std::lock_guard lock(pendingMutex_);
        if (pending_.empty())
            return;
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    setRecordings(std::move(next.recordings));
    // A failed listing has no usable count, so the previous total stays.
    if (!next.failed)
        setTotalRecordingCount(next.count);
    setAllPulled(true);
}

void HistoryManager::loadAllInBackground(std::function<void()> done)
{
    QPointer<HistoryManager> self(this);
    QThreadPool::globalInstance()->start([this, self, done = std::move(done)] {
        loadAll();
        // Queued after loadAll's own hand-over, so done sees the new list.
        QMetaObject::invokeMethod(
            this,
            [self, done] {
                if (self && done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

// Besides returning the rows it may emit totalRecordingCountChanged, which ties it to the main
// thread. The rows themselves are not installed; callers pass them to setRecordings.
QList<Recording> HistoryManager::fetchRecordings(int limit, bool all)
{
    RecordingStore::Listing listing = store_.list(limit, all);
    if (!listing.failed)
        setTotalRecordingCount(listing.count);
    return std::move(listing.recordings);
}

void HistoryManager::select(const Recording& recording, bool extend)
{
    // The recording is captured by value, so the request stays valid even if the list is replaced
    // before it runs.
    QMetaObject::invokeMethod(
        this, [this, recording, extend] { applySelection(recording, extend); }, Qt::QueuedConnection);
}

void HistoryManager::select(int row, bool extend)
{
    if (row >= 0 && row < recordings_.size())
        select(recordings_.at(row), extend);
}

void HistoryManager::selectFirst()
{
    // The first row is looked up when the queued call runs, not now, so it reflects list changes
    // made in the meantime. That call queues select in turn, so the selection lands two event-loop
    // turns later. An empty list leaves the selection as it is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!recordings_.isEmpty())
                select(recordings_.first(), false);
        },
        Qt::QueuedConnection);
}

void HistoryManager::applySelection(const Recording& wanted, bool extend)
{
    auto found
        = std::find_if(recordings_.cbegin(), recordings_.cend(), [&](const Recording& r) { return r.id == wanted.id; });
    if (found == recordings_.cend()) {
        // A load replaced the rows (and their ids) since the selection was asked for: the
        // same folder stands for the same recording.
        const QString folder = QDir::cleanPath(wanted.folderPath);
        found = std::find_if(recordings_.cbegin(), recordings_.cend(),
                             [&](const Recording& r) { return QDir::cleanPath(r.folderPath) == folder; });
    }
    // Neither id nor folder is listed any more, for example after a deletion, so the current
    // selection stays untouched.
    if (found == recordings_.cend())
        return;
    // Copied out of the list before any signal is emitted: a handler could change the rows and
    // invalidate the iterator. Taking the listed row, not the requested value, also picks up the
    // current id and metadata.
    const Recording recording = *found;
    const qsizetype index = found - recordings_.cbegin();
    const QUuid id = found->id;

    // A plain selection replaces everything: single id, id list, recording value and both detail
    // models. Extending, further below, changes only the id list, so the detail view keeps showing
    // the same recording.
    if (!extend) {
        selectedRecordingID_ = id;
        emit selectedRecordingIDChanged();
        selectedRecordingIDs_ = {id};
        emit selectedRecordingIDsChanged();
        selectionRolesChanged();
        selectedRecording_ = recording;
        setSpeakerNamesError({});
        emit selectedRecordingChanged();
        updateSelectedSpeakerNames();
        updateSelectedSegments();
        emit Notifications::hub().recordingSelected();
        return;
    }

    if (selectedRecordingIDs_.isEmpty()) {
        selectedRecordingIDs_ = {id};
    } else {
        // The anchor is the selected row furthest down the list, found by scanning from the end.
        // With rows 2 and 5 selected, extending to 8 adds 6 to 8, while extending to 3 adds 3 and
        // 4. If no selected id is listed the anchor stays 0, so extending to 3 selects rows 0 to
        // 3.
        qsizetype anchor = 0;
        for (qsizetype k = recordings_.size() - 1; k >= 0; --k) {
            if (selectedRecordingIDs_.contains(recordings_.at(k).id)) {
                anchor = k;
                break;
            }
        }
        for (qsizetype k = std::min(anchor, index); k <= std::max(anchor, index); ++k) {
            // Rows already selected are skipped, so the list holds no duplicates and selectedCount
            // stays correct.
            if (!selectedRecordingIDs_.contains(recordings_.at(k).id))
                selectedRecordingIDs_.append(recordings_.at(k).id);
        }
    }
    emit selectedRecordingIDsChanged();
    selectionRolesChanged();
}

void HistoryManager::updateSelectedSpeakerNames()
{
    const QMap<std::int64_t, QString> names
        = selectedRecording_ ? savedSpeakerNames(selectedRecording_->metadata.speakers) : QMap<std::int64_t, QString>{};
    // Rows come from the speakers found in the segments, names from the saved metadata. Names
    // typed but not saved are discarded by this reset.
    speakers_->reset(selectedRecording_ ? selectedRecording_->metadata.segments : QList<Segment>{}, names);
}

void HistoryManager::updateSelectedSegments()
{
    if (selectedRecording_)
        segments_->setGroups(groupSegments(selectedRecording_->metadata.segments),
                             selectedRecording_->metadata.speakers);
    else
        segments_->setGroups({}, {});
    emit selectedRecordingSegmentsChanged();
}

bool HistoryManager::deleteRecording(const QString& folderPath)
{
    // Disk first: if the folder cannot be removed, the function returns before any notification or
    // row change.
    if (const auto error = RecordingStore::remove(folderPath)) {
        qCCritical(lcHistory).noquote() << "Could not clear folder:" << *error;
        return false;
    }
    emit Notifications::hub().recordingDeleted();
    const QString wanted = QDir::cleanPath(folderPath);
    const auto found = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                    [&](const Recording& r) { return QDir::cleanPath(r.folderPath) == wanted; });
    // A folder that is not listed, such as one beyond the loaded page, still counts as deleted.
    if (found == recordings_.cend())
        return true;
    // Copied because removeRows erases the element that the iterator points to.
    const QUuid id = found->id;
    removeRows(id);
    if (selectedRecordingIDs_.removeAll(id) > 0)
        emit selectedRecordingIDsChanged();
    // The shown recording is gone, so the new first row takes its place; deleting another row
    // leaves the detail view alone.
    if (selectedRecordingID_ == id)
        selectFirst();
    return true;
}

DeletionResult HistoryManager::deleteSelectedRecordings()
{
    DeletionResult result;
    // Works on a copy of the ids, so handlers of the row signals may change the selection during
    // the loop.
    const QList<QUuid> ids = selectedRecordingIDs_;
    for (const QUuid& id : ids) {
        const auto found
            = std::find_if(recordings_.cbegin(), recordings_.cend(), [&](const Recording& r) { return r.id == id; });
        // An id without a row is skipped and appears in neither deleted nor failed.
        if (found == recordings_.cend())
            continue;
        if (const auto error = RecordingStore::remove(found->folderPath)) {
            qCCritical(lcHistory).noquote()
                << "Could not delete item for ID" << idText(id) + QStringLiteral(":") << *error;
            result.failed.append(id);
            continue;
        }
        removeRows(id);
        ++result.deleted;
    }
    // Only successful deletions lower the total: with 120 recordings and three selected, one
    // failure gives 118. The clamp keeps an outdated total from going negative.
    setTotalRecordingCount(std::max<qint64>(0, totalRecordingCount_ - result.deleted));
    selectFirst();
    return result;
}

bool HistoryManager::saveSpeakerNames(const Recording& recording, const QMap<std::int64_t, QString>& names)
{
    // Converted before anything is reset, since names may be the speaker model's own map, as in
    // saveSelectedSpeakerNames.
    const QList<RecordingSpeaker> speakers = speakersFromNames(names);
    if (const auto error = RecordingStore::writeSpeakers(recording.metaPath, speakers)) {
        qCCritical(lcHistory).noquote() << "Could not save recording metadata file:" << error->message;
        // Returning here leaves the speaker model alone, so the typed names remain for another
        // attempt.
        setSpeakerNamesError(error->message);
        return false;
    }
    setSpeakerNamesError({});
    Recording copy = recording;
    copy.metadata.speakers = speakers;
    const QString wanted = QDir::cleanPath(recording.folderPath);
    for (qsizetype k = 0; k < recordings_.size(); ++k) {
        // Matched by folder, because the caller's copy may carry an id from before a reload.
        if (QDir::cleanPath(recordings_.at(k).folderPath) == wanted) {
            recordings_[k] = copy;
            emit dataChanged(index(int(k)), index(int(k)));
            break;
        }
    }
    selectedRecording_ = copy;
    emit selectedRecordingChanged();
    updateSelectedSpeakerNames();
    updateSelectedSegments();
    return true;
}

bool HistoryManager::saveSelectedSpeakerNames()
{
    // Without a selected recording this returns false and leaves speakerNamesError unchanged.
    return selectedRecording_ && saveSpeakerNames(*selectedRecording_, speakers_->names());
}

void HistoryManager::recordingSaved(const QString& folder)
{
    if (folder.isEmpty())
        return;
    auto recording = RecordingStore::load(folder);
    if (!recording)
        return;
    const QString wanted = QDir::cleanPath(folder);
    for (qsizetype k = 0; k < recordings_.size(); ++k) {
        if (QDir::cleanPath(recordings_.at(k).folderPath) == wanted) {
            // A known folder is refreshed in place: the row keeps its position and no new
            // selection is requested.
            recordings_[k] = std::move(*recording);
            emit dataChanged(index(int(k)), index(int(k)));
            return;
        }
    }
    // A new recording goes to the top, which keeps the newest first, and is then selected. The
    // insert must sit between the begin and end calls so that views stay consistent.
    beginInsertRows(QModelIndex(), 0, 0);
    recordings_.prepend(std::move(*recording));
    endInsertRows();
    emit recordingsChanged();
    selectFirst();
}

void HistoryManager::setRecordings(QList<Recording> recordings)
{
    beginResetModel();
    recordings_ = std::move(recordings);
    endResetModel();
    emit recordingsChanged();
}

void HistoryManager::setTotalRecordingCount(qint64 count)
{
    if (totalRecordingCount_ == count)
        return;
    totalRecordingCount_ = count;
    emit totalRecordingCountChanged();
}

void HistoryManager::setAllPulled(bool pulled)
{
    if (allPulled_ == pulled)
        return;
    allPulled_ = pulled;
    emit allPulledChanged();
}

void HistoryManager::setSpeakerNamesError(const QString& error)
{
    if (speakerNamesError_ == error)
        return;
    speakerNamesError_ = error;
    emit speakerNamesErrorChanged();
}

void HistoryManager::removeRows(const QUuid& id)
{
    // Walks backwards so that removing a row does not shift the rows still to be checked.
    for (qsizetype k = recordings_.size() - 1; k >= 0; --k) {
        if (recordings_.at(k).id != id)
            continue;
        beginRemoveRows(QModelIndex(), int(k), int(k));
        recordings_.removeAt(k);
        endRemoveRows();
    }
    emit recordingsChanged();
}

void HistoryManager::selectionRolesChanged()
{
    // An empty list has no valid first or last index to report. Naming only SelectedRole spares
    // views from re-reading the other roles.
    if (!recordings_.isEmpty())
        emit dataChanged(index(0), index(int(recordings_.size()) - 1), {SelectedRole});
}

QString HistoryManager::selectedRecordingIDText() const
{
    return selectedRecordingID_ ? idText(*selectedRecordingID_) : QString();
}

QStringList HistoryManager::selectedRecordingIDTexts() const
{
    QStringList ids;
    for (const QUuid& id : selectedRecordingIDs_)
        ids.append(idText(id));
    return ids;
}
