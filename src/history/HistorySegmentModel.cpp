/*
 * Turns a recording's timed segments into longer readable groups and exposes them, with the
 * recording's speakers, as two list models. The groups are built by a free function and handed to
 * the segment model together with the saved speaker names, which it uses to label each group. The
 * speaker model keeps its rows, the sorted speaker numbers, apart from the names being edited, so
 * an edit changes the map but never the rows. Both models are refilled by a full reset.
 */
#include "history/HistorySegmentModel.h"

#include "history/Recording.h"

#include <algorithm>
#include <cmath>

namespace {

// Tests only the very last character of the text as given, so a trailing space or closing quote
// means no sentence end.
bool sentenceEnd(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('!'));
}

// Spaces and tabs only; line breaks stay.
QString trimBlanks(const QString& text)
{
    // The kept part is the half-open range from..to. Text made only of blanks ends with both equal
    // and yields an empty string.
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString speakerLabel(std::int64_t number)
{
    return QStringLiteral("Speaker %1").arg(number);
}

QString timeLabel(float seconds)
{
    const float ms = seconds * 1000.0f;
    // Converting NaN or infinity to an integer is undefined, so such times show as zero. Otherwise
    // the fraction of a millisecond is cut off: 12.5 s becomes 12500.
    return formatDuration(std::isfinite(ms) ? std::int64_t(ms) : 0);
}

} // namespace

// Each pass opens a group with one segment and extends it with the following ones until the
// speaker changes, the input ends, or the group is long enough and ends a sentence. Group ids are
// created anew on each call, so they do not identify a group across refreshes.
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
            // Both conditions are needed, so long speech without punctuation stays in one group.
            // For one speaker with "Hello." at 0 to 6 s, "How are you?" at 6 to 12 s and "Fine."
            // at 12 to 15 s, the group closes at 12 s and "Fine." starts the next. Exactly 10 s
            // does not close it.
            if (group.end - group.start > 10.0f && sentenceEnd(last->text))
                break;
            if (next >= segments.size())
                break;
            const Segment& candidate = segments.at(next);
            // Two absent speakers compare equal, so neighbouring segments without a speaker are
            // merged as well.
            if (candidate.speaker != group.speaker)
                break;
            group.text += QLatin1Char(' ') + trimBlanks(candidate.text);
            group.segments.append(candidate);
            group.end = candidate.end;
            last = &candidate;
            ++next;
        }
        groups.append(std::move(group));
        // next is at least i + 1, so the outer loop always advances.
        i = next;
    }
    return groups;
}

QMap<std::int64_t, QString> savedSpeakerNames(const QList<RecordingSpeaker>& saved)
{
    QMap<std::int64_t, QString> names;
    // If a number occurs twice, the later entry replaces the earlier one.
    for (const RecordingSpeaker& s : saved)
        names.insert(s.number, s.name);
    return names;
}

QString speakerDisplayName(const HistorySegment& group, const QList<RecordingSpeaker>& saved)
{
    // The first saved entry with the group's number supplies the name. Unsaved speaker 2 becomes
    // "Speaker 2", and a group without a speaker becomes "Speaker 0".
    if (group.speaker) {
        for (const RecordingSpeaker& s : saved)
            if (s.number == *group.speaker)
                return s.name;
    }
    return speakerLabel(group.speaker.value_or(0));
}

HistorySegmentModel::HistorySegmentModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int HistorySegmentModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(groups_.size());
}

QVariant HistorySegmentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= groups_.size())
        return {};
    const HistorySegment& g = groups_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole: return g.text;
    case IdRole: return g.id.toString(QUuid::WithoutBraces);
    case StartRole: return double(g.start);
    case EndRole: return double(g.end);
    case HasSpeakerRole: return g.speaker.has_value();
    // -1 stands for no speaker; HasSpeakerRole gives the same fact directly.
    case SpeakerRole: return g.speaker ? qint64(*g.speaker) : qint64(-1);
    case SpeakerNameRole: return speakerDisplayName(g, saved_);
    case StartLabelRole: return timeLabel(g.start);
    case EndLabelRole: return timeLabel(g.end);
    default: return {};
    }
}

QHash<int, QByteArray> HistorySegmentModel::roleNames() const
{
    return {{IdRole, "segmentID"},
            {TextRole, "text"},
            {StartRole, "start"},
            {EndRole, "end"},
            {HasSpeakerRole, "hasSpeaker"},
            {SpeakerRole, "speaker"},
            {SpeakerNameRole, "speakerName"},
            {StartLabelRole, "startLabel"},
            {EndLabelRole, "endLabel"}};
}

void HistorySegmentModel::setGroups(QList<HistorySegment> groups, QList<RecordingSpeaker> savedSpeakers)
{
    // Taken before the reset so that countChanged fires only when the number of groups really
    // differs.
    const int before = count();
    beginResetModel();
    groups_ = std::move(groups);
    saved_ = std::move(savedSpeakers);
    endResetModel();
    if (before != count())
        emit countChanged();
}

double HistorySegmentModel::startOf(int row) const
{
    // A row out of range, including -1, gives 0.0.
    return row >= 0 && row < groups_.size() ? double(groups_.at(row).start) : 0.0;
}

RecordingSpeakerModel::RecordingSpeakerModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int RecordingSpeakerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(numbers_.size());
}

QVariant RecordingSpeakerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= numbers_.size())
        return {};
    const std::int64_t n = numbers_.at(index.row());
    switch (role) {
    case NumberRole: return qint64(n);
    case Qt::DisplayRole:
    case LabelRole: return speakerLabel(n);
    case Qt::EditRole:
    // A speaker without a stored name yields an empty string; the generic label is available
    // separately through LabelRole.
    case NameRole: return names_.value(n);
    default: return {};
    }
}

bool RecordingSpeakerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= numbers_.size()
        || (role != NameRole && role != Qt::EditRole))
        return false;
    // Goes through setName so that edits from a view send the same signals as direct calls.
    setName(numbers_.at(index.row()), value.toString());
    return true;
}

Qt::ItemFlags RecordingSpeakerModel::flags(const QModelIndex& index) const
{
    // Qt's item views open an editor only for items that carry this flag.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> RecordingSpeakerModel::roleNames() const
{
    return {{NumberRole, "number"}, {LabelRole, "label"}, {NameRole, "name"}};
}

void RecordingSpeakerModel::reset(const QList<Segment>& segments, QMap<std::int64_t, QString> names)
{
    QList<std::int64_t> numbers;
    for (const Segment& s : segments) {
        // Keeps each speaker once and skips segments without one: speakers 2, none, 0, 2 give the
        // rows 0 and 2.
        if (s.speaker && !numbers.contains(*s.speaker))
            numbers.append(*s.speaker);
    }
    std::sort(numbers.begin(), numbers.end());
    const int before = count();
    beginResetModel();
    numbers_ = std::move(numbers);
    names_ = std::move(names);
    endResetModel();
    if (before != count())
        emit countChanged();
    // Sent even when the names are equal to the old ones, since the whole map was replaced.
    emit namesChanged();
}

void RecordingSpeakerModel::setName(std::int64_t number, const QString& name)
{
    // The contains check matters because value() returns an empty string for a missing number:
    // without it, a first empty name would never be stored.
    if (names_.contains(number) && names_.value(number) == name)
        return;
    names_[number] = name;
    const qsizetype row = numbers_.indexOf(number);
    // A number without a row still has its name stored, but there is no index to report as
    // changed.
    if (row >= 0)
        emit dataChanged(index(int(row)), index(int(row)), {NameRole});
    emit namesChanged();
}

void RecordingSpeakerModel::setNameAt(int row, const QString& name)
{
    // Translates a row into its speaker number; rows out of range are ignored.
    if (row >= 0 && row < numbers_.size())
        setName(numbers_.at(row), name);
}
