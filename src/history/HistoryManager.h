#pragma once

#include "history/HistorySegmentModel.h"
#include "history/Recording.h"
#include "history/RecordingStore.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class Loftdiarize;

// The outcome of deleting the selected recordings.
struct DeletionResult {
    int deleted = 0;
    QList<QUuid> failed;
};

// The history list: the recordings read from the store, newest first, the user's
// selection, and the selected recording's segment groups and speakers as list models.
// Every property changes on the main thread.
class HistoryManager : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString selectedRecordingID READ selectedRecordingIDText NOTIFY selectedRecordingIDChanged)
    Q_PROPERTY(QStringList selectedRecordingIDs READ selectedRecordingIDTexts NOTIFY selectedRecordingIDsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedRecordingIDsChanged)
    Q_PROPERTY(qint64 totalRecordingCount READ totalRecordingCount NOTIFY totalRecordingCountChanged)
    Q_PROPERTY(bool allPulled READ allPulled NOTIFY allPulledChanged)
    Q_PROPERTY(int count READ count NOTIFY recordingsChanged)
    Q_PROPERTY(bool hasSelectedRecording READ hasSelectedRecording NOTIFY selectedRecordingChanged)
    Q_PROPERTY(HistorySegmentModel* segments READ segments CONSTANT)
    Q_PROPERTY(RecordingSpeakerModel* speakers READ speakers CONSTANT)
    // The store's error of the last "Save changes", empty after a successful save or a
    // new selection.
    Q_PROPERTY(QString speakerNamesError READ speakerNamesError NOTIFY speakerNamesErrorChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FolderRole,
        AudioRole,
        ResultRole,
        LlmResultRole,
        ModeNameRole,
        DurationRole,
        DateRole,
        TimeRangeRole,
        DatetimeRole,
        SelectedRole,
        PreviewRole,
    };

    static constexpr int pageSize = 50;

    explicit HistoryManager(Loftdiarize* loftdiarize = nullptr, QObject* parent = nullptr);

    // List model face.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const RecordingStore& store() const { return store_; }
    Loftdiarize* loftdiarize() const { return loftdiarize_; }
    // A diarization engine started after launch.
    void setLoftdiarize(Loftdiarize* loftdiarize) { loftdiarize_ = loftdiarize; }
    const QList<Recording>& recordings() const { return recordings_; }
    int count() const { return int(recordings_.size()); }
    // Row of a recording id (text form), -1 when not listed.
    Q_INVOKABLE int rowOf(const QString& recordingID) const;
    std::optional<QUuid> selectedRecordingID() const { return selectedRecordingID_; }
    const QList<QUuid>& selectedRecordingIDs() const { return selectedRecordingIDs_; }
    int selectedCount() const { return int(selectedRecordingIDs_.size()); }
    void setSelectedRecordingIDs(const QList<QUuid>& ids);
    qint64 totalRecordingCount() const { return totalRecordingCount_; }
    bool allPulled() const { return allPulled_; }
    bool hasSelectedRecording() const { return selectedRecording_.has_value(); }
    const std::optional<Recording>& selectedRecording() const { return selectedRecording_; }
    // Replaces the selected recording's value (the detail view writes through it).
    void setSelectedRecording(const Recording& recording);
    const QMap<std::int64_t, QString>& selectedRecordingSpeakerNames() const { return speakers_->names(); }
    // The speakers sidebar edits the names key by key.
    Q_INVOKABLE void setSelectedRecordingSpeakerName(qint64 number, const QString& name);
    const QList<HistorySegment>& selectedRecordingSegments() const { return segments_->groups(); }
    HistorySegmentModel* segments() const { return segments_; }
    RecordingSpeakerModel* speakers() const { return speakers_; }
    QString speakerNamesError() const { return speakerNamesError_; }

    // Gives the recordings an earlier run left without meta.json theirs (see
    // RecordingStore::recoverInterrupted); called once at start, before any recording.
    QStringList recoverInterruptedRecordings() { return store_.recoverInterrupted(); }
    // The newest 50 readable recordings; then the first is selected.
    Q_INVOKABLE void loadFirstPage();
    // Every readable recording; safe to call from a worker thread: the folders are read
    // there and the results reach the properties through the main thread's queue.
    Q_INVOKABLE void loadAll();
    // loadAll on a pool thread; done (if any) runs on the main thread once the list,
    // allPulled and totalRecordingCount are updated.
    void loadAllInBackground(std::function<void()> done = {});
    // Main thread: lists folders and sets totalRecordingCount.
    QList<Recording> fetchRecordings(int limit, bool all);
    static std::optional<Recording> loadRecording(const QString& folderPath)
    {
        return RecordingStore::load(folderPath);
    }

    // Selection changes one main-queue turn later.
    void select(const Recording& recording, bool extend);
    Q_INVOKABLE void select(int row, bool extend);
    Q_INVOKABLE void selectFirst();
    void updateSelectedSpeakerNames();
    void updateSelectedSegments();

    // Deletes every selected recording; counts only the deletions that succeeded.
    DeletionResult deleteSelectedRecordings();
    // Deletes one recording folder; false (and nothing changed in the list) on failure.
    Q_INVOKABLE bool deleteRecording(const QString& folderPath);
    // Rewrites only the speakers of the recording's meta.json. On failure the list and
    // the selected recording keep the names on disk, the typed names stay for another
    // try, speakerNamesError holds the store's error and false is returned.
    bool saveSpeakerNames(const Recording& recording, const QMap<std::int64_t, QString>& names);
    Q_INVOKABLE bool saveSelectedSpeakerNames();
    // A stored speaker profile "<name>.speaker"; false for a name unfit as a file name.
    Q_INVOKABLE static bool speakerProfileExists(const QString& name)
    {
        return RecordingStore::speakerProfileExists(name);
    }

    // Handler of recordingSaved (object: folder path).
    void recordingSaved(const QString& folder);

signals:
    void selectedRecordingIDChanged();
    void selectedRecordingIDsChanged();
    void totalRecordingCountChanged();
    void allPulledChanged();
    void recordingsChanged();
    void selectedRecordingChanged();
    void selectedRecordingSpeakerNamesChanged();
    void selectedRecordingSegmentsChanged();
    void speakerNamesErrorChanged();

private:
    Q_INVOKABLE void applyPendingLoad();
    void setRecordings(QList<Recording> recordings);
    void setTotalRecordingCount(qint64 count);
    void setAllPulled(bool pulled);
    void setSpeakerNamesError(const QString& error);
    void applySelection(const Recording& recording, bool extend);
    void removeRows(const QUuid& id);
    void selectionRolesChanged();

    QString selectedRecordingIDText() const;
    QStringList selectedRecordingIDTexts() const;

    // Results of loadAll on other threads, taken in order on the main thread.
    struct PendingLoad {
        QList<Recording> recordings;
        qint64 count = 0;
        bool failed = false;
    };
    std::mutex pendingMutex_;
    std::deque<PendingLoad> pending_;

    RecordingStore store_;
    Loftdiarize* loftdiarize_ = nullptr;
    std::optional<QUuid> selectedRecordingID_ = QUuid::createUuid();
    QList<QUuid> selectedRecordingIDs_;
    QList<Recording> recordings_;
    qint64 totalRecordingCount_ = 0;
    bool allPulled_ = false;
    std::optional<Recording> selectedRecording_;
    HistorySegmentModel* segments_;
    RecordingSpeakerModel* speakers_;
    QString speakerNamesError_;
};
