#pragma once

#include "loftdiarize/loftdiarize.h"

#include <QByteArray>
#include <QString>

// The library's configuration together with the strings it points to. Numbers are set on
// `values` directly, strings through the setters.
class LoftdiarizeOptions {
public:
    LoftdiarizeOptions(); // the library's defaults

    LoftdiarizeConfig values;

    void setVadModelPath(const QString& path) { vadModelPath_ = path.toUtf8(); }
    void setSegmentationModelPath(const QString& path) { segmentationModelPath_ = path.toUtf8(); }
    void setEmbeddingModelPath(const QString& path) { embeddingModelPath_ = path.toUtf8(); }
    void setClusteringType(const QString& type) { clusteringType_ = type.toUtf8(); }
    void setSpeakerProfilesDir(const QString& path) { speakerProfilesDir_ = path.toUtf8(); }
    void setVadOrSeg(const QString& mode) { vadOrSeg_ = mode.toUtf8(); }
    QString speakerProfilesDir() const { return QString::fromUtf8(speakerProfilesDir_); }
    // Whether a diarizer of these options moves its profiles folder with the application folder.
    bool followsAppFolder() const { return followsAppFolder_; }
    QString vadOrSeg() const { return QString::fromUtf8(vadOrSeg_); }

    // False for a value the library cannot take (a float that is not finite).
    bool isValid() const;
    // The configuration with its strings pointing into this object; valid while it lives
    // unchanged.
    const LoftdiarizeConfig* config() const;

    // The start-up diarizer: voice activity, segmentation and embedding models, profiles
    // from the speakers folder of the application folder at appFolderPath; when the
    // application folder moves, from the speakers folder of its new place.
    static LoftdiarizeOptions startupConfig(const QString& vadModelPath, const QString& segModelPath,
                                            const QString& embModelPath, const QString& appFolderPath);
    // The silence detector: the voice-activity model only.
    static LoftdiarizeOptions silenceDetectorConfig(const QString& vadModelPath, int windowMs, int minSilenceMs,
                                                    int minSpeechMs, float threshold);

private:
    QByteArray vadModelPath_, segmentationModelPath_, embeddingModelPath_, clusteringType_, speakerProfilesDir_,
        vadOrSeg_;
    bool followsAppFolder_ = false;
    mutable LoftdiarizeConfig resolved_;
};

// Speaker profiles live in the "speakers" subfolder of the application folder.
QString speakerProfilesFolder(const QString& appFolderPath);
