#pragma once

#include "history/RecordingMetadata.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QUuid>
#include <cstdint>
#include <optional>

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

// The names the speakers sidebar edits: for a number saved more than once, the last entry
// holds.
QMap<std::int64_t, QString> savedSpeakerNames(const QList<RecordingSpeaker>& saved);

// The name shown for a group's speaker in the transcript: the first saved entry of its
// number, else "Speaker <n>" (0 for a group without a speaker).
QString speakerDisplayName(const HistorySegment& group, const QList<RecordingSpeaker>& saved);

// The selected recording's segment groups, in recording order.
class HistorySegmentModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TextRole,
        StartRole, // seconds
        EndRole, // seconds
        HasSpeakerRole,
        SpeakerRole, // -1 without a speaker
        SpeakerNameRole,
        StartLabelRole, // formatDuration of the start
        EndLabelRole,
    };

    explicit HistorySegmentModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(groups_.size()); }
    const QList<HistorySegment>& groups() const { return groups_; }
    void setGroups(QList<HistorySegment> groups, QList<RecordingSpeaker> savedSpeakers);
    // Start of a row's group in seconds; 0 for a row out of range.
    Q_INVOKABLE double startOf(int row) const;

signals:
    void countChanged();

private:
    QList<HistorySegment> groups_;
    QList<RecordingSpeaker> saved_;
};

// One row per speaker number found in the selected recording's segments, ascending,
// each with its editable name. The names map holds every number that has a name, also
// numbers without a row (they are written back on save).
class RecordingSpeakerModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        LabelRole, // "Speaker <n>"
        NameRole, // editable
    };

    explicit RecordingSpeakerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(numbers_.size()); }
    const QMap<std::int64_t, QString>& names() const { return names_; }
    void reset(const QList<Segment>& segments, QMap<std::int64_t, QString> names);
    // Stores a name for a number, also one without a row; an empty name stays stored.
    void setName(std::int64_t number, const QString& name);
    Q_INVOKABLE void setNameAt(int row, const QString& name);

signals:
    void countChanged();
    void namesChanged();

private:
    QList<std::int64_t> numbers_;
    QMap<std::int64_t, QString> names_;
};
