#pragma once

#include "history/Recording.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <deque>
#include <mutex>
#include <optional>

class Loftdiarize;

// Consecutive segments of one speaker, shown as one block.
struct HistorySegment {
    QUuid id;
    QList<Segment> segments;
    QString text;
    float start = 0;
    float end = 0;
    std::optional<std::int64_t> speaker;
};

// Groups segments by speaker, closing a group at a sentence end once it is longer
// than 10 seconds.
QList<HistorySegment> groupSegments(const QList<Segment>& segments);

// The outcome of deleting the selected recordings.
struct DeletionResult {
    int deleted = 0;
    QList<QUuid> failed;
};

// The recordings on disk, newest first, and the user's selection. A list model for the
// history list; every property changes on the main thread.
class HistoryManager : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString selectedRecordingID READ selectedRecordingIDText NOTIFY selectedRecordingIDChanged)
    Q_PROPERTY(QStringList selectedRecordingIDs READ selectedRecordingIDTexts NOTIFY selectedRecordingIDsChanged)
    Q_PROPERTY(qint64 totalRecordingCount READ totalRecordingCount NOTIFY totalRecordingCountChanged)
    Q_PROPERTY(bool allPulled READ allPulled NOTIFY allPulledChanged)
    Q_PROPERTY(int count READ count NOTIFY recordingsChanged)
    Q_PROPERTY(QVariantMap selectedRecording READ selectedRecordingMap NOTIFY selectedRecordingChanged)
    Q_PROPERTY(QVariantMap selectedRecordingSpeakerNames READ selectedSpeakerNamesMap NOTIFY selectedRecordingSpeakerNamesChanged)
    Q_PROPERTY(QVariantList selectedRecordingSegments READ selectedSegmentsList NOTIFY selectedRecordingSegmentsChanged)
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
    };

    static constexpr int pageSize = 50;

    explicit HistoryManager(Loftdiarize* loftdiarize = nullptr, QObject* parent = nullptr);

    // List model face.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Loftdiarize* loftdiarize() const { return loftdiarize_; }
    // A diarization engine started after launch.
    void setLoftdiarize(Loftdiarize* loftdiarize) { loftdiarize_ = loftdiarize; }
    const QList<Recording>& recordings() const { return recordings_; }
    int count() const { return int(recordings_.size()); }
    std::optional<QUuid> selectedRecordingID() const { return selectedRecordingID_; }
    const QList<QUuid>& selectedRecordingIDs() const { return selectedRecordingIDs_; }
    void setSelectedRecordingIDs(const QList<QUuid>& ids);
    qint64 totalRecordingCount() const { return totalRecordingCount_; }
    bool allPulled() const { return allPulled_; }
    const std::optional<Recording>& selectedRecording() const { return selectedRecording_; }
    const QMap<std::int64_t, QString>& selectedRecordingSpeakerNames() const { return speakerNames_; }
    // The speakers sidebar edits the names key by key.
    void setSelectedRecordingSpeakerName(std::int64_t number, const QString& name);
    const QList<HistorySegment>& selectedRecordingSegments() const { return segments_; }

    // The newest 50 readable recordings; then the first is selected.
    Q_INVOKABLE void loadFirstPage();
    // Every readable recording; safe to call from a worker thread: the folders are read
    // there and the results reach the properties through the main thread's queue.
    Q_INVOKABLE void loadAll();
    // loadAll on a pool thread, for the list when its last row comes into view.
    Q_INVOKABLE void loadAllInBackground();
    // Main thread: lists folders and sets totalRecordingCount.
    QList<Recording> fetchRecordings(int limit, bool all);
    // Any thread; count receives the number returned.
    static QList<Recording> listRecordings(int limit, bool all, qint64* count = nullptr, bool* failed = nullptr);
    static std::optional<Recording> loadRecording(const QString& folderURL);

    // Selection changes one main-queue turn later.
    void select(const Recording& recording, bool extend);
    Q_INVOKABLE void select(int row, bool extend);
    Q_INVOKABLE void selectFirst();
    void updateSelectedSpeakerNames();
    void updateSelectedSegments();

    // Deletes every selected recording; counts only the deletions that succeeded.
    DeletionResult deleteSelectedRecordings();
    Q_INVOKABLE int deleteSelected() { return deleteSelectedRecordings().deleted; }
    // Deletes one recording folder; false (and nothing changed in the list) on failure.
    Q_INVOKABLE bool deleteRecording(const QString& folderURL);
    // Rewrites only the speakers of the recording's meta.json. On failure the list and
    // the selection keep the old names and false is returned.
    bool saveSpeakerNames(const Recording& recording, const QMap<std::int64_t, QString>& names);
    Q_INVOKABLE bool saveSelectedSpeakerNames();
    // A stored speaker profile "<name>.speaker"; false for a name unfit as a file name.
    Q_INVOKABLE static bool speakerProfileExists(const QString& name);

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

private:
    Q_INVOKABLE void applyPendingLoad();
    void setRecordings(QList<Recording> recordings);
    void setTotalRecordingCount(qint64 count);
    void setAllPulled(bool pulled);
    void applySelection(const Recording& recording, bool extend);
    void removeRows(const QUuid& id);
    void selectionRolesChanged();
    static std::optional<QString> removeFolder(const QString& folderURL);

    QString selectedRecordingIDText() const;
    QStringList selectedRecordingIDTexts() const;
    QVariantMap selectedRecordingMap() const;
    QVariantMap selectedSpeakerNamesMap() const;
    QVariantList selectedSegmentsList() const;

    // Results of loadAll on other threads, taken in order on the main thread.
    struct PendingLoad {
        QList<Recording> recordings;
        qint64 count = 0;
        bool failed = false;
    };
    std::mutex pendingMutex_;
    std::deque<PendingLoad> pending_;

    Loftdiarize* loftdiarize_ = nullptr;
    std::optional<QUuid> selectedRecordingID_ = QUuid::createUuid();
    QList<QUuid> selectedRecordingIDs_;
    QList<Recording> recordings_;
    qint64 totalRecordingCount_ = 0;
    bool allPulled_ = false;
    std::optional<Recording> selectedRecording_;
    QMap<std::int64_t, QString> speakerNames_;
    QList<HistorySegment> segments_;
};
