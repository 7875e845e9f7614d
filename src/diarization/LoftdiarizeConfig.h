#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The seventeen values of the diarization library's configuration, as the application builds them.
struct LoftdiarizeConfig {
    QString vadModelPath;
    QString embModelPath;
    QString segModelPath;
    qint64 vadWindowMs = 32;
    float vadThreshold = 0.5f;
    qint64 vadMinSilenceDurationMs = 100;
    qint64 vadMinSpeechDurationMs = 250;
    qint64 embBatchSize = 96;
    float embWindowLength = 1.5f;
    float embOverlapPeriod = 0.75f;
    QString clusteringType = QStringLiteral("NMESC");
    QString speakerProfilesDir;
    qint64 sampleRate = 16000;
    QString vadOrSeg = QStringLiteral("SEG");
    float silenceTolerance = 0.5f;
    qint64 minSpeakerProfileHits = 5;
    float minSegmentLength = 0.25f;

    // Compact JSON with the library's upper snake case keys; nothing when a value cannot be
    // encoded (a float that is not finite).
    std::optional<QByteArray> toJson() const;
    // Needs all seventeen keys with values of the right kind.
    static std::optional<LoftdiarizeConfig> fromJson(const QByteArray& json);

    // The start-up diarizer: voice activity, segmentation and embedding models, profiles
    // from the speakers folder of the application folder.
    static LoftdiarizeConfig startupConfig(const QString& vadModelPath, const QString& segModelPath,
                                           const QString& embModelPath, const QString& appFolderPath);
    // The silence detector: the voice-activity model only.
    static LoftdiarizeConfig silenceDetectorConfig(const QString& vadModelPath, qint64 windowMs, qint64 minSilenceMs,
                                                   qint64 minSpeechMs, float threshold);
};

// Speaker profiles live in the "speakers" subfolder of the application folder.
QString speakerProfilesFolder(const QString& appFolderPath);
