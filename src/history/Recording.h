#pragma once

#include "history/RecordingMetadata.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <optional>
#include <vector>

// One recording folder as the history shows it.
struct Recording {
    QString folderPath;
    QString metaPath;
    QString audioPath;
    QUuid id;
    RecordingMetadata metadata;
    QString durationString;
    QString processingTimeString;
    QString datetimeISOString; // medium date and short time, local
    QString dateString; // "d MMMM"
    QString timeRangeString; // "h:mm a", lower case

    // Reads metaPath leniently; an unreadable file gives the default record and empty
    // display strings. Every call draws a new id.
    static Recording make(const QString& folderPath, const QString& metaPath, const QString& audioPath);
};

struct RecordingDateStrings {
    QString datetimeISOString;
    QString dateString;
    QString timeRangeString;
};
// The three date strings of a stored datetime in the given zone and locale; text that
// does not parse is shown unchanged.
RecordingDateStrings recordingDateStrings(const QString& datetime, const QTimeZone& zone, const QLocale& locale);

// Milliseconds as "%2ds", "%2dm %2ds" or "%2dh %2dm %2ds".
QString formatDuration(std::int64_t milliseconds);
// Milliseconds as "%02d:%02d" (minutes within the hour, seconds).
QString formatClock(std::int64_t milliseconds);

// Peak level of each of bars equal parts of a 16-bit mono WAV with a 44-byte header,
// in [-1, 1]. A file shorter than its header gives no levels. None (and error set) when
// the file cannot be read.
std::optional<std::vector<float>> loadFloatSamples(const QString& audioPath, int bars, QString* error = nullptr);
