#include "history/HistoryManager.h"

#include "core/FileUtilities.h"
#include "settings/AppFolders.h"
#include "core/Logging.h"
#include "core/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString qtPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool sentenceEnd(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('!'));
}

// Spaces and tabs only; line breaks stay.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QVariant optionalText(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalSpeaker(const std::optional<std::int64_t>& value)
{
    return value ? QVariant(qint64(*value)) : QVariant();
}

} // namespace

QList<HistorySegment> groupSegments(const QList<Segment>& segments)
{
    QList<HistorySegment> groups;
    qsizetype i = 0;
    while (i < segments.size()) {
        const Segment& first = segments.at(i);
        HistorySegment group{QUuid::createUuid(), {first}, first.text, first.start, first.end, first.speaker};
        const Segment* last = &first;
        qsizetype next = i + 1;
        while (true) {
            if (group.end - group.start > 10.0f && sentenceEnd(last->text))
                break;
            if (next >= segments.size())
                break;
            const Segment& candidate = segments.at(next);
            if (candidate.speaker != group.speaker)
                break;
            group.text += QLatin1Char(' ') + trimBlanks(candidate.text);
            group.segments.append(candidate);
            group.end = candidate.end;
            last = &candidate;
            ++next;
        }
        groups.append(std::move(group));
        i = next;
    }
    return groups;
}

HistoryManager::HistoryManager(Loftdiarize* loftdiarize, QObject* parent)
    : QAbstractListModel(parent)
    , loftdiarize_(loftdiarize)
{
    QObject::connect(&Notifications::hub(), &Notifications::recordingSaved, this, &HistoryManager::recordingSaved);
}

int HistoryManager::rowCount(const QModelIndex& parent) const
{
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
    case FolderRole: return r.folderURL;
    case AudioRole: return r.audioURL;
    case LlmResultRole: return optionalText(r.metadata.llmResult);
    case ModeNameRole: return optionalText(r.metadata.modeName);
    case DurationRole: return r.durationString;
    case DateRole: return r.dateString;
    case TimeRangeRole: return r.timeRangeString;
    case DatetimeRole: return r.datetimeISOString;
    case SelectedRole: return selectedRecordingIDs_.contains(r.id);
    default: return {};
    }
}

QHash<int, QByteArray> HistoryManager::roleNames() const
{
    return {{IdRole, "recordingID"},     {FolderRole, "folderURL"},    {AudioRole, "audioURL"},
            {ResultRole, "result"},      {LlmResultRole, "llmResult"}, {ModeNameRole, "modeName"},
            {DurationRole, "durationString"}, {DateRole, "dateString"}, {TimeRangeRole, "timeRangeString"},
            {DatetimeRole, "datetimeISOString"}, {SelectedRole, "selected"}};
}

void HistoryManager::setSelectedRecordingSpeakerName(std::int64_t number, const QString& name)
{
    speakerNames_[number] = name;
    emit selectedRecordingSpeakerNamesChanged();
}

void HistoryManager::setSelectedRecordingIDs(const QList<QUuid>& ids)
{
    selectedRecordingIDs_ = ids;
    emit selectedRecordingIDsChanged();
    selectionRolesChanged();
}

void HistoryManager::loadFirstPage()
{
    setRecordings(fetchRecordings(pageSize, false));
    selectFirst();
}

void HistoryManager::loadAll()
{
    if (QThread::currentThread() == thread()) {
        setRecordings(fetchRecordings(0, true));
        setAllPulled(true);
        return;
    }
    PendingLoad load;
    load.recordings = listRecordings(0, true, &load.count, &load.failed);
    {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(std::move(load));
    }
    // Queued before this returns, so it runs ahead of anything the caller queues next.
    QMetaObject::invokeMethod(this, "applyPendingLoad", Qt::QueuedConnection);
}

void HistoryManager::applyPendingLoad()
{
    PendingLoad next;
    {
        std::lock_guard lock(pendingMutex_);
        if (pending_.empty())
            return;
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    setRecordings(std::move(next.recordings));
    if (!next.failed)
        setTotalRecordingCount(next.count);
    setAllPulled(true);
}

void HistoryManager::loadAllInBackground()
{
    QThreadPool::globalInstance()->start([this] { loadAll(); });
}

QList<Recording> HistoryManager::fetchRecordings(int limit, bool all)
{
    qint64 count = 0;
    bool failed = false;
    QList<Recording> list = listRecordings(limit, all, &count, &failed);
    if (!failed)
        setTotalRecordingCount(count);
    return list;
}

QList<Recording> HistoryManager::listRecordings(int limit, bool all, qint64* count, bool* failed)
{
    const QString folder = appSubfolderPath(QStringLiteral("recordings"));
    QStringList names;
    std::error_code ec;
    fs::directory_iterator it(nativePath(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const QString name = qtPath(it->path().filename());
        if (!name.startsWith(QLatin1Char('.')))
            names.append(name);
    }
    if (ec) {
        const QString message = QString::fromStdString(ec.message());
        qCCritical(lcHistory).noquote() << "Error fetching recordings:" << message;
        qCCritical(lcHistory).noquote() << QStringLiteral("Error fetching recordings: ") + message;
        if (failed)
            *failed = true;
        return {};
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });

    QList<Recording> recordings;
    qint64 counter = 0;
    for (const QString& name : names) {
        if (!all && counter >= limit)
            break;
        if (auto recording = loadRecording(QDir(folder).filePath(name))) {
            recordings.append(std::move(*recording));
            ++counter;
        }
    }
    if (count)
        *count = counter;
    if (failed)
        *failed = false;
    return recordings;
}

std::optional<Recording> HistoryManager::loadRecording(const QString& folderURL)
{
    const QDir folder(folderURL);
    const QString meta = folder.filePath(QStringLiteral("meta.json"));
    if (!QFileInfo::exists(meta))
        return std::nullopt;
    const QString converted = folder.filePath(QStringLiteral("output-converted.wav"));
    const QString audio = QFileInfo::exists(converted) ? converted : folder.filePath(QStringLiteral("output.wav"));
    return Recording::make(folderURL, meta, audio);
}

void HistoryManager::select(const Recording& recording, bool extend)
{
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
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!recordings_.isEmpty())
                select(recordings_.first(), false);
        },
        Qt::QueuedConnection);
}

void HistoryManager::applySelection(const Recording& recording, bool extend)
{
    const auto found = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                    [&](const Recording& r) { return r.id == recording.id; });
    if (found == recordings_.cend())
        return;
    const qsizetype index = found - recordings_.cbegin();
    const QUuid id = found->id;

    if (!extend) {
        selectedRecordingID_ = id;
        emit selectedRecordingIDChanged();
        selectedRecordingIDs_ = {id};
        emit selectedRecordingIDsChanged();
        selectionRolesChanged();
        selectedRecording_ = recording;
        emit selectedRecordingChanged();
        updateSelectedSpeakerNames();
        updateSelectedSegments();
        emit Notifications::hub().recordingSelected();
        return;
    }

    if (selectedRecordingIDs_.isEmpty()) {
        selectedRecordingIDs_ = {id};
    } else {
        qsizetype anchor = 0;
        for (qsizetype k = recordings_.size() - 1; k >= 0; --k) {
            if (selectedRecordingIDs_.contains(recordings_.at(k).id)) {
                anchor = k;
                break;
            }
        }
        for (qsizetype k = std::min(anchor, index); k <= std::max(anchor, index); ++k) {
            if (!selectedRecordingIDs_.contains(recordings_.at(k).id))
                selectedRecordingIDs_.append(recordings_.at(k).id);
        }
    }
    emit selectedRecordingIDsChanged();
    selectionRolesChanged();
}

void HistoryManager::updateSelectedSpeakerNames()
{
    QMap<std::int64_t, QString> names;
    if (selectedRecording_) {
        for (const RecordingSpeaker& speaker : selectedRecording_->metadata.speakers)
            names[speaker.number] = speaker.name;
    }
    speakerNames_ = names;
    emit selectedRecordingSpeakerNamesChanged();
}

void HistoryManager::updateSelectedSegments()
{
    segments_ = selectedRecording_ ? groupSegments(selectedRecording_->metadata.segments) : QList<HistorySegment>{};
    emit selectedRecordingSegmentsChanged();
}

std::optional<QString> HistoryManager::removeFolder(const QString& folderURL)
{
    const fs::path folder = nativePath(folderURL);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        fs::remove_all(it->path(), ec);
        if (ec)
            return QStringLiteral("%1: %2").arg(qtPath(it->path()), QString::fromStdString(ec.message()));
    }
    if (!ec)
        fs::remove(folder, ec);
    if (ec)
        return QStringLiteral("%1: %2").arg(folderURL, QString::fromStdString(ec.message()));
    return std::nullopt;
}

bool HistoryManager::deleteRecording(const QString& folderURL)
{
    if (const auto error = removeFolder(folderURL)) {
        qCCritical(lcHistory).noquote() << "Could not clear folder:" << *error;
        return false;
    }
    emit Notifications::hub().recordingDeleted();
    const QString wanted = QDir::cleanPath(folderURL);
    const auto found = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                    [&](const Recording& r) { return QDir::cleanPath(r.folderURL) == wanted; });
    if (found == recordings_.cend())
        return true;
    const QUuid id = found->id;
    removeRows(id);
    if (selectedRecordingID_ == id)
        selectFirst();
    return true;
}

DeletionResult HistoryManager::deleteSelectedRecordings()
{
    DeletionResult result;
    const QList<QUuid> ids = selectedRecordingIDs_;
    for (const QUuid& id : ids) {
        const auto found =
            std::find_if(recordings_.cbegin(), recordings_.cend(), [&](const Recording& r) { return r.id == id; });
        if (found == recordings_.cend())
            continue;
        if (const auto error = removeFolder(found->folderURL)) {
            qCCritical(lcHistory).noquote() << "Could not delete item for ID" << idText(id) + QStringLiteral(":") << *error;
            result.failed.append(id);
            continue;
        }
        removeRows(id);
        ++result.deleted;
    }
    setTotalRecordingCount(std::max<qint64>(0, totalRecordingCount_ - result.deleted));
    selectFirst();
    return result;
}

bool HistoryManager::saveSpeakerNames(const Recording& recording, const QMap<std::int64_t, QString>& names)
{
    const QList<RecordingSpeaker> speakers = speakersFromNames(names);
    if (const auto error = replaceSpeakersInFile(recording.metaURL, speakers)) {
        qCCritical(lcHistory).noquote() << "Could not save recording metadata file:" << error->message;
        updateSelectedSpeakerNames(); // back to the names on disk
        return false;
    }
    Recording copy = recording;
    copy.metadata.speakers = speakers;
    const QString wanted = QDir::cleanPath(recording.folderURL);
    for (qsizetype k = 0; k < recordings_.size(); ++k) {
        if (QDir::cleanPath(recordings_.at(k).folderURL) == wanted) {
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
    return selectedRecording_ && saveSpeakerNames(*selectedRecording_, speakerNames_);
}

bool HistoryManager::speakerProfileExists(const QString& name)
{
    if (!isSafeFileNameComponent(name))
        return false;
    return QFileInfo::exists(QDir(speakersFolderPath()).filePath(name + QStringLiteral(".speaker")));
}

void HistoryManager::recordingSaved(const QString& folder)
{
    if (folder.isEmpty())
        return;
    auto recording = loadRecording(folder);
    if (!recording)
        return;
    const QString wanted = QDir::cleanPath(folder);
    for (qsizetype k = 0; k < recordings_.size(); ++k) {
        if (QDir::cleanPath(recordings_.at(k).folderURL) == wanted) {
            recordings_[k] = std::move(*recording);
            emit dataChanged(index(int(k)), index(int(k)));
            return;
        }
    }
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

void HistoryManager::removeRows(const QUuid& id)
{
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

QVariantMap HistoryManager::selectedRecordingMap() const
{
    if (!selectedRecording_)
        return {};
    const Recording& r = *selectedRecording_;
    const RecordingMetadata& m = r.metadata;
    return {{QStringLiteral("id"), idText(r.id)},
            {QStringLiteral("folderURL"), r.folderURL},
            {QStringLiteral("metaURL"), r.metaURL},
            {QStringLiteral("audioURL"), r.audioURL},
            {QStringLiteral("durationString"), r.durationString},
            {QStringLiteral("processingTimeString"), r.processingTimeString},
            {QStringLiteral("datetimeISOString"), r.datetimeISOString},
            {QStringLiteral("dateString"), r.dateString},
            {QStringLiteral("timeRangeString"), r.timeRangeString},
            {QStringLiteral("duration"), qint64(m.duration)},
            {QStringLiteral("appVersion"), m.appVersion},
            {QStringLiteral("modelName"), m.modelName},
            {QStringLiteral("languageModelName"), optionalText(m.languageModelName)},
            {QStringLiteral("languageSelected"), m.languageSelected},
            {QStringLiteral("translationEnabled"), m.translationEnabled},
            {QStringLiteral("realtimeEnabled"), m.realtimeEnabled},
            {QStringLiteral("separateSpeakersEnabled"), m.separateSpeakersEnabled},
            {QStringLiteral("systemAudioEnabled"), m.systemAudioEnabled},
            {QStringLiteral("applicationContextEnabled"), m.applicationContextEnabled},
            {QStringLiteral("rawResult"), m.rawResult},
            {QStringLiteral("result"), m.result},
            {QStringLiteral("prompt"), m.prompt},
            {QStringLiteral("llmResult"), optionalText(m.llmResult)},
            {QStringLiteral("modeName"), optionalText(m.modeName)}};
}

QVariantMap HistoryManager::selectedSpeakerNamesMap() const
{
    QVariantMap map;
    for (auto it = speakerNames_.cbegin(); it != speakerNames_.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

QVariantList HistoryManager::selectedSegmentsList() const
{
    QVariantList list;
    for (const HistorySegment& g : segments_)
        list.append(QVariantMap{{QStringLiteral("id"), idText(g.id)},
                                {QStringLiteral("text"), g.text},
                                {QStringLiteral("start"), g.start},
                                {QStringLiteral("end"), g.end},
                                {QStringLiteral("speaker"), optionalSpeaker(g.speaker)}});
    return list;
}
