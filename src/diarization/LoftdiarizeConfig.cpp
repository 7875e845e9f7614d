/*
 * Builds the diarizer settings in memory and converts them to and from a flat JSON object. The two
 * factories fill a struct for their use, toJson writes it out, and fromJson rebuilds one from the
 * same keys. A field therefore has to appear under the same key and with the same kind in both
 * conversions, or output from toJson would be refused or lose that value on the way back. No state
 * is shared between calls.
 */
#include "diarization/LoftdiarizeConfig.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

std::optional<QByteArray> LoftdiarizeConfig::toJson() const
{
    // JSON has no notation for NaN or infinity and Qt would write null instead, which fromJson
    // rejects as not being a number. Refusing here keeps the output readable by fromJson.
    for (float value : {vadThreshold, embWindowLength, embOverlapPeriod, silenceTolerance, minSegmentLength})
        if (!std::isfinite(value))
            return std::nullopt;
    // QJsonObject keeps its keys sorted, so the order of the inserts does not affect the bytes
    // produced.
    QJsonObject o;
    o.insert(QStringLiteral("VAD_MODEL_PATH"), vadModelPath);
    o.insert(QStringLiteral("EMBEDDING_MODEL_PATH"), embModelPath);
    o.insert(QStringLiteral("VAD_WINDOW_SIZE_MS"), vadWindowMs);
    // Widening a float to double is exact, so narrowing it again in fromJson gives back the same
    // threshold.
    o.insert(QStringLiteral("VAD_THRESHOLD"), double(vadThreshold));
    o.insert(QStringLiteral("VAD_MIN_SILENCE_DURATION_MS"), vadMinSilenceDurationMs);
    o.insert(QStringLiteral("VAD_MIN_SPEECH_DURATION_MS"), vadMinSpeechDurationMs);
    o.insert(QStringLiteral("EMBEDDING_BATCH_SIZE"), embBatchSize);
    o.insert(QStringLiteral("EMBEDDING_WINDOW_LENGTH"), double(embWindowLength));
    o.insert(QStringLiteral("EMBEDDING_OVERLAP_PERIOD"), double(embOverlapPeriod));
    o.insert(QStringLiteral("CLUSTERING_TYPE"), clusteringType);
    o.insert(QStringLiteral("SPEAKER_PROFILES_DIR"), speakerProfilesDir);
    o.insert(QStringLiteral("SEGMENTATION_MODEL_PATH"), segModelPath);
    o.insert(QStringLiteral("SAMPLE_RATE"), sampleRate);
    o.insert(QStringLiteral("VAD_OR_SEG"), vadOrSeg);
    o.insert(QStringLiteral("SILENCE_TOLERANCE"), double(silenceTolerance));
    o.insert(QStringLiteral("MIN_SPEAKER_PROFILE_HITS"), minSpeakerProfileHits);
    o.insert(QStringLiteral("MIN_SEGMENT_LENGTH"), double(minSegmentLength));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LoftdiarizeConfig> LoftdiarizeConfig::fromJson(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Malformed or empty input yields a null document, which fails this test just as a top-level
    // array does.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    LoftdiarizeConfig c;
    bool ok = true;
    // The three readers share ok, which stays false once a check has failed. Reading goes on after
    // a failure with fallback values, but the half-filled struct is dropped at the end. A missing
    // key gives an undefined value, so it fails the kind check too; unknown keys are ignored.
    auto text = [&](const char* key, QString& field) {
        const QJsonValue v = o.value(QLatin1String(key));
        ok = ok && v.isString();
        field = v.toString();
    };
    // JSON numbers are read as doubles and the fraction is cut off, so 32.7 is accepted as 32.
    // Whole numbers are exact up to 2^53.
    auto integer = [&](const char* key, qint64& field) {
        const QJsonValue v = o.value(QLatin1String(key));
        ok = ok && v.isDouble();
        field = qint64(v.toDouble());
    };
    auto real = [&](const char* key, float& field) {
        const QJsonValue v = o.value(QLatin1String(key));
        ok = ok && v.isDouble();
        field = float(v.toDouble());
    };
    text("VAD_MODEL_PATH", c.vadModelPath);
    text("EMBEDDING_MODEL_PATH", c.embModelPath);
    integer("VAD_WINDOW_SIZE_MS", c.vadWindowMs);
    real("VAD_THRESHOLD", c.vadThreshold);
    integer("VAD_MIN_SILENCE_DURATION_MS", c.vadMinSilenceDurationMs);
    integer("VAD_MIN_SPEECH_DURATION_MS", c.vadMinSpeechDurationMs);
    integer("EMBEDDING_BATCH_SIZE", c.embBatchSize);
    real("EMBEDDING_WINDOW_LENGTH", c.embWindowLength);
    real("EMBEDDING_OVERLAP_PERIOD", c.embOverlapPeriod);
    text("CLUSTERING_TYPE", c.clusteringType);
    text("SPEAKER_PROFILES_DIR", c.speakerProfilesDir);
    text("SEGMENTATION_MODEL_PATH", c.segModelPath);
    integer("SAMPLE_RATE", c.sampleRate);
    text("VAD_OR_SEG", c.vadOrSeg);
    real("SILENCE_TOLERANCE", c.silenceTolerance);
    integer("MIN_SPEAKER_PROFILE_HITS", c.minSpeakerProfileHits);
    real("MIN_SEGMENT_LENGTH", c.minSegmentLength);
    if (!ok)
        return std::nullopt;
    return c;
}

QString speakerProfilesFolder(const QString& appFolderPath)
{
    return QDir(appFolderPath).filePath(QStringLiteral("speakers"));
}

// Every field is set here, so later changes to the struct's defaults do not reach the start-up
// diarizer. It departs from them in four places: silences of 1000 ms instead of 100, batches of 8
// instead of 96, 1.0 windows overlapping by 0.5 instead of 1.5 by 0.75, and "VAD" instead of
// "SEG".
LoftdiarizeConfig LoftdiarizeConfig::startupConfig(const QString& vadModelPath, const QString& segModelPath,
                                                   const QString& embModelPath, const QString& appFolderPath)
{
    LoftdiarizeConfig c;
    c.vadModelPath = vadModelPath;
    c.segModelPath = segModelPath;
    c.embModelPath = embModelPath;
    c.vadWindowMs = 32;
    c.vadThreshold = 0.5f;
    c.vadMinSilenceDurationMs = 1000;
    c.vadMinSpeechDurationMs = 250;
    c.embBatchSize = 8;
    c.embWindowLength = 1.0f;
    c.embOverlapPeriod = 0.5f;
    c.clusteringType = QStringLiteral("NMESC");
    c.speakerProfilesDir = speakerProfilesFolder(appFolderPath);
    c.sampleRate = 16000;
    c.vadOrSeg = QStringLiteral("VAD");
    c.silenceTolerance = 0.5f;
    c.minSpeakerProfileHits = 5;
    c.minSegmentLength = 0.25f;
    return c;
}

// The segmentation and embedding paths and the profiles folder are left unset, yet toJson still
// writes their keys, so the result passes through fromJson.
LoftdiarizeConfig LoftdiarizeConfig::silenceDetectorConfig(const QString& vadModelPath, qint64 windowMs,
                                                           qint64 minSilenceMs, qint64 minSpeechMs, float threshold)
{
    LoftdiarizeConfig c;
    c.vadModelPath = vadModelPath;
    c.vadWindowMs = windowMs;
    c.vadMinSilenceDurationMs = minSilenceMs;
    c.vadMinSpeechDurationMs = minSpeechMs;
    c.vadThreshold = threshold;
    c.embBatchSize = 96;
    c.embWindowLength = 1.5f;
    c.embOverlapPeriod = 0.75f;
    c.clusteringType = QStringLiteral("NMESC");
    c.sampleRate = 16000;
    c.vadOrSeg = QStringLiteral("VAD");
    c.silenceTolerance = 0.5f;
    c.minSpeakerProfileHits = 5;
    c.minSegmentLength = 0.25f;
    return c;
}
