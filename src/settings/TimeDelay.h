#pragma once

#include <QString>
#include <QUuid>
#include <QVector>
#include <optional>

// One labelled choice of a delay setting; only `duration` (seconds) is ever stored.
struct TimeDelay {
    QUuid id;
    QString label;
    double duration = 0;

    bool operator==(const TimeDelay& other) const
    {
        return id == other.id && label == other.label && duration == other.duration;
    }
};

size_t qHash(const TimeDelay& delay, size_t seed = 0);

// How long the voice model stays loaded after use (setting voiceModelActiveDelay).
const QVector<TimeDelay>& voiceModelActiveDelayOptions();
// How long after an insertion the clipboard is put back (setting restoreClipboardTimeDelay).
const QVector<TimeDelay>& restoreClipboardTimeDelayOptions();

// The default entry of each list.
constexpr int kDefaultTimeDelayIndex = 2;

// The entry a stored duration stands for: the first entry of equal duration; for the
// clipboard list a stored 0.3 (what earlier versions stored for "250 milliseconds")
// also reads as that entry. None when nothing matches.
std::optional<int> matchTimeDelay(const QVector<TimeDelay>& options, double storedDuration);
