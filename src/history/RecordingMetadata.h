#pragma once

#include "core/BundleInfo.h"
#include "core/FileUtilities.h"
#include "core/Transcript.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

// The JSON form of a segment in meta.json. Lenient: an element that is not an object
// reads as all defaults.
Segment segmentFromJSON(const nlohmann::ordered_json& json);
nlohmann::ordered_json segmentToJSON(const Segment& segment);

// A name the user gave to a speaker number.
struct RecordingSpeaker {
    QString name;
    std::int64_t number = 0;

    bool operator==(const RecordingSpeaker&) const = default;
    static RecordingSpeaker fromJSON(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJSON() const;
};

// The content of a recording folder's meta.json.
struct RecordingMetadata {
    QString datetime;
    QString appVersion = BundleInfo::appVersion();
    std::optional<QString> modelKey;
    QString modelName;
    std::optional<QString> languageModelName;
    std::int64_t duration = 0; // milliseconds
    std::int64_t processingTime = 0; // milliseconds
    QString recordingDevice;
    QString languageSelected;
    bool literalPunctuationEnabled = false;
    bool translationEnabled = false;
    QString rawResult;
    QString result;
    bool realtimeEnabled = false;
    bool separateSpeakersEnabled = false;
    bool systemAudioEnabled = false;
    bool applicationContextEnabled = false;
    QString prompt;
    std::optional<QString> llmResult;
    std::optional<QString> modeName;
    QList<Segment> segments;
    QList<RecordingSpeaker> speakers;

    bool operator==(const RecordingMetadata&) const = default;

    // Stands in for a file that cannot be read: now, the default voice model, English.
    static RecordingMetadata defaultRecord();
    // Now in UTC as yyyy-MM-ddTHH:mm:ss.
    static QString currentDatetime();

    // Lenient reader: never fails; a missing key or a value of another kind gives the
    // field's default.
    static RecordingMetadata fromJSON(const nlohmann::ordered_json& json);
    static RecordingMetadata fromBytes(const QByteArray& bytes);
    // Keys in field order; absent optionals left out; non-finite floats written as 0.
    nlohmann::ordered_json toJSON() const;

    // Writes the record to path atomically, replacing any file there.
    static std::optional<FileWriteError> write(const RecordingMetadata& record, const QString& path);
};

// One speaker per entry of the map, in the map's order.
QList<RecordingSpeaker> speakersFromNames(const QMap<std::int64_t, QString>& names);

// Parses a datetime written by currentDatetime (UTC); invalid when it does not match.
QDateTime parseRecordingDatetime(const QString& text);

// Replaces only "speakers" in the meta.json at path, keeping every other key as it is.
// Refuses (and leaves the file alone) when the file cannot be read or does not hold a
// JSON object.
std::optional<FileWriteError> replaceSpeakersInFile(const QString& path, const QList<RecordingSpeaker>& speakers);
