/*
 * Converts recording metadata between JSON and RecordingMetadata. Reading goes from fromBytes
 * through fromJSON to small typed getters that answer "absent" for a missing key or a wrong kind,
 * so the caller picks the default and nothing throws on bad input. Writing goes through toJSON,
 * whose insertion order is the key order in the file. replaceSpeakersInFile bypasses the struct
 * and edits the parsed JSON itself, which keeps keys the struct has no field for.
 */
#include "history/RecordingMetadata.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// The pointer refers into object, so it is valid only while object lives and is not changed. A
// failed parse yields a value that is not an object and therefore ends here as null, like a
// missing key.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> stringValue(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

// Drops the fraction toward zero and saturates, because casting a double outside the target range
// is undefined: 2.9 gives 2, -2.9 gives -2, 1e300 gives the largest value and NaN gives 0.
std::int64_t toInt64(double d)
{
    if (!std::isfinite(d))
        return 0;
    d = std::trunc(d);
    // As a double this literal rounds up to 2^63, one more than the largest int64, so equality
    // must saturate too.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// A number with any fraction dropped, a Boolean as 1 or 0.
std::optional<std::int64_t> integerValue(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    // Has to precede the is_number_integer test, which also holds for unsigned values. The parser
    // stores non-negative integers as unsigned, so 9223372036854775808 arrives here and is capped
    // at the int64 maximum.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                           : std::int64_t(u);
    }
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number_float())
        return toInt64(v->get<double>());
    return std::nullopt;
}

std::optional<float> floatValue(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>() ? 1.0f : 0.0f;
    if (v->is_number())
        return static_cast<float>(v->get<double>());
    return std::nullopt;
}

bool boolValue(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

// The shortest decimal that reads back as the same 32-bit float; 0 when not finite.
double jsonFloat(float f)
{
    if (!std::isfinite(f))
        return 0.0;
    char buf[32];
    // One byte of the buffer is held back for the terminator that strtod needs, as to_chars writes
    // none.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
    if (ec != std::errc())
        return double(f);
    *end = '\0';
    return std::strtod(buf, nullptr);
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

Segment segmentFromJSON(const nlohmann::ordered_json& json)
{
    Segment segment;
    segment.text = stringValue(json, "text").value_or(QString());
    segment.start = floatValue(json, "start").value_or(0.0f);
    segment.end = floatValue(json, "end").value_or(0.0f);
    // A missing confidence becomes a present 0 and is written back as such, whereas a missing
    // speaker stays absent.
    segment.confidence = floatValue(json, "confidence").value_or(0.0f);
    segment.speaker = integerValue(json, "speaker");
    return segment;
}

nlohmann::ordered_json segmentToJSON(const Segment& segment)
{
    Json json = Json::object();
    json["text"] = utf8(segment.text);
    json["start"] = jsonFloat(segment.start);
    json["end"] = jsonFloat(segment.end);
    // Tests presence, not value: a confidence of 0 or a speaker numbered 0 is still written.
    if (segment.confidence)
        json["confidence"] = jsonFloat(*segment.confidence);
    if (segment.speaker)
        json["speaker"] = *segment.speaker;
    return json;
}

RecordingSpeaker RecordingSpeaker::fromJSON(const nlohmann::ordered_json& json)
{
    return {stringValue(json, "name").value_or(QString()), integerValue(json, "number").value_or(0)};
}

nlohmann::ordered_json RecordingSpeaker::toJSON() const
{
    Json json = Json::object();
    json["name"] = utf8(name);
    json["number"] = number;
    return json;
}

RecordingMetadata RecordingMetadata::defaultRecord()
{
    RecordingMetadata record;
    record.datetime = currentDatetime();
    record.modelKey = QStringLiteral("small");
    record.modelName = QStringLiteral("Standard");
    record.languageSelected = QStringLiteral("en");
    // Set to an empty string rather than left absent, so toJSON writes this key and modeName,
    // while llmResult stays out.
    record.languageModelName = QString();
    record.modeName = QString();
    return record;
}

QString RecordingMetadata::currentDatetime()
{
    // The text carries no zone mark; parseRecordingDatetime relies on it being UTC.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QDateTime parseRecordingDatetime(const QString& text)
{
    // The length check rejects any suffix: "2024-03-05T14:30:00" has 19 characters with the T at
    // index 10, while the same text with a trailing Z has 20 and is invalid.
    if (text.size() != 19 || text.at(10) != QLatin1Char('T'))
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

RecordingMetadata RecordingMetadata::fromJSON(const nlohmann::ordered_json& json)
{
    RecordingMetadata r;
    if (const Json* v = member(json, "datetime")) {
        if (v->is_string())
            r.datetime = QString::fromStdString(v->get<std::string>());
        else if (v->is_number() || v->is_boolean())
            r.datetime = QString::fromStdString(v->dump());
    }
    // Assigned only when present; otherwise the field keeps the running application's version from
    // its initializer.
    if (auto s = stringValue(json, "appVersion"))
        r.appVersion = *s;
    r.modelKey = stringValue(json, "modelKey").value_or(QString());
    r.modelName = stringValue(json, "modelName").value_or(QString());
    r.languageModelName = stringValue(json, "languageModelName");
    r.duration = integerValue(json, "duration").value_or(0);
    r.processingTime = integerValue(json, "processingTime").value_or(0);
    r.recordingDevice = stringValue(json, "recordingDevice").value_or(QString());
    r.languageSelected = stringValue(json, "languageSelected").value_or(QString());
    // Only a JSON true switches a flag on; the number 1 or the string "true" reads as false.
    r.literalPunctuationEnabled = boolValue(json, "literalPunctuationEnabled");
    r.translationEnabled = boolValue(json, "translationEnabled");
    r.rawResult = stringValue(json, "rawResult").value_or(QString());
    r.result = stringValue(json, "result").value_or(QString());
    r.realtimeEnabled = boolValue(json, "realtimeEnabled");
    r.separateSpeakersEnabled = boolValue(json, "separateSpeakersEnabled");
    r.systemAudioEnabled = boolValue(json, "systemAudioEnabled");
    r.applicationContextEnabled = boolValue(json, "applicationContextEnabled");
    r.prompt = stringValue(json, "prompt").value_or(QString());
    // Passed on without a default so that absent and empty stay distinct when the record is
    // written again.
    r.llmResult = stringValue(json, "llmResult");
    r.modeName = stringValue(json, "modeName").value_or(QString());
    if (const Json* v = member(json, "segments"); v && v->is_array()) {
        // An element of the wrong kind still adds a default segment, so the list is as long as the
        // array.
        for (const auto& element : *v)
            r.segments.append(segmentFromJSON(element));
    }
    if (const Json* v = member(json, "speakers"); v && v->is_array()) {
        for (const auto& element : *v)
            r.speakers.append(RecordingSpeaker::fromJSON(element));
    }
    return r;
}

RecordingMetadata RecordingMetadata::fromBytes(const QByteArray& bytes)
{
    // The last argument turns exceptions off. Malformed bytes give field defaults with an empty
    // datetime, not defaultRecord, which stamps the current time.
    return fromJSON(Json::parse(bytes.begin(), bytes.end(), nullptr, false));
}

nlohmann::ordered_json RecordingMetadata::toJSON() const
{
    Json json = Json::object();
    json["datetime"] = utf8(datetime);
    json["appVersion"] = utf8(appVersion);
    if (modelKey)
        json["modelKey"] = utf8(*modelKey);
    json["modelName"] = utf8(modelName);
    if (languageModelName)
        json["languageModelName"] = utf8(*languageModelName);
    json["duration"] = duration;
    json["processingTime"] = processingTime;
    json["recordingDevice"] = utf8(recordingDevice);
    json["languageSelected"] = utf8(languageSelected);
    json["literalPunctuationEnabled"] = literalPunctuationEnabled;
    json["translationEnabled"] = translationEnabled;
    json["rawResult"] = utf8(rawResult);
    json["result"] = utf8(result);
    json["realtimeEnabled"] = realtimeEnabled;
    json["separateSpeakersEnabled"] = separateSpeakersEnabled;
    json["systemAudioEnabled"] = systemAudioEnabled;
    json["applicationContextEnabled"] = applicationContextEnabled;
    json["prompt"] = utf8(prompt);
    if (llmResult)
        json["llmResult"] = utf8(*llmResult);
    if (modeName)
        json["modeName"] = utf8(*modeName);
    Json segmentsJSON = Json::array();
    for (const Segment& s : segments)
        segmentsJSON.push_back(segmentToJSON(s));
    json["segments"] = std::move(segmentsJSON);
    Json speakersJSON = Json::array();
    for (const RecordingSpeaker& s : speakers)
        speakersJSON.push_back(s.toJSON());
    json["speakers"] = std::move(speakersJSON);
    return json;
}

std::optional<FileWriteError> RecordingMetadata::write(const RecordingMetadata& record, const QString& path)
{
    const std::string bytes = encodePrettyJSON(record.toJSON());
    return writeFileAtomically(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

QList<RecordingSpeaker> speakersFromNames(const QMap<std::int64_t, QString>& names)
{
    QList<RecordingSpeaker> speakers;
    // QMap iterates by ascending number, and entries with an empty name are kept. The map's key is
    // the number, hence the swapped order in the braces.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        speakers.append({it.value(), it.key()});
    return speakers;
}

std::optional<FileWriteError> replaceSpeakersInFile(const QString& path, const QList<RecordingSpeaker>& speakers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileWriteError{QStringLiteral("Could not read %1: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    file.close();
    Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // Covers malformed JSON as well as valid JSON of another kind, before anything is written.
    if (!json.is_object())
        return FileWriteError{QStringLiteral("%1 does not hold a JSON object; left unchanged").arg(path)};
    Json speakersJSON = Json::array();
    for (const RecordingSpeaker& s : speakers)
        speakersJSON.push_back(s.toJSON());
    // An existing "speakers" key keeps its place among the others; a new one goes to the end.
    json["speakers"] = std::move(speakersJSON);
    const std::string out = encodePrettyJSON(json);
    return writeFileAtomically(path, QByteArray(out.data(), qsizetype(out.size())));
}
