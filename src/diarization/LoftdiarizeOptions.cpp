/*
 * Keeps the library's plain configuration struct together with the text its pointers refer to.
 * Numbers live in values and strings in byte arrays owned by the object; config() joins the two
 * into resolved_ each time it is called. The factories start from the library's defaults and
 * change only what their use needs.
 */
#include "diarization/LoftdiarizeOptions.h"

#include <QDir>
#include <cmath>

// values is declared first and so is initialised first, which lets the two default strings be
// copied from it into owned arrays. The other strings start empty.
LoftdiarizeOptions::LoftdiarizeOptions()
    : values(loftdiarize_default_config())
    , clusteringType_(values.clustering_type)
    , vadOrSeg_(values.vad_or_seg)
    , resolved_(values)
{
}

bool LoftdiarizeOptions::isValid() const
{
    for (float value : {values.vad_threshold, values.embedding_window_length, values.embedding_overlap_period,
                        values.silence_tolerance, values.min_segment_length})
        if (!std::isfinite(value))
            return false;
    return true;
}

// Rebuilding on each call picks up later changes to values and the setters, and repoints the
// strings after the object was copied or moved. String pointers written to values directly are
// overwritten. Although const, this writes resolved_, so calls on one object must not overlap.
// Finiteness is not checked here; isValid does that.
const LoftdiarizeConfig* LoftdiarizeOptions::config() const
{
    resolved_ = values;
    resolved_.vad_model_path = vadModelPath_.constData();
    resolved_.segmentation_model_path = segmentationModelPath_.constData();
    resolved_.embedding_model_path = embeddingModelPath_.constData();
    resolved_.clustering_type = clusteringType_.constData();
    resolved_.speaker_profiles_dir = speakerProfilesDir_.constData();
    resolved_.vad_or_seg = vadOrSeg_.constData();
    return &resolved_;
}

QString speakerProfilesFolder(const QString& appFolderPath)
{
    return QDir(appFolderPath).filePath(QStringLiteral("speakers"));
}

LoftdiarizeOptions LoftdiarizeOptions::startupConfig(const QString& vadModelPath, const QString& segModelPath,
                                                     const QString& embModelPath, const QString& appFolderPath)
{
    // The library's defaults, but for longer silences, shorter embedding windows in smaller
    // batches and speech regions from the voice-activity model.
    LoftdiarizeOptions o;
    o.setVadModelPath(vadModelPath);
    o.setSegmentationModelPath(segModelPath);
    o.setEmbeddingModelPath(embModelPath);
    o.values.vad_min_silence_duration_ms = 1000;
    o.values.embedding_batch_size = 8;
    o.values.embedding_window_length = 1.0f;
    o.values.embedding_overlap_period = 0.5f;
    o.setSpeakerProfilesDir(speakerProfilesFolder(appFolderPath));
    // Set only for start-up options; those of the silence detector keep false, as they name no
    // profiles folder.
    o.followsAppFolder_ = true;
    o.setVadOrSeg(QStringLiteral("VAD"));
    return o;
}

LoftdiarizeOptions LoftdiarizeOptions::silenceDetectorConfig(const QString& vadModelPath, int windowMs,
                                                             int minSilenceMs, int minSpeechMs, float threshold)
{
    // The library's defaults, but for the voice-activity detection asked for and speech
    // regions from it.
    LoftdiarizeOptions o;
    o.setVadModelPath(vadModelPath);
    o.values.vad_window_size_ms = windowMs;
    o.values.vad_min_silence_duration_ms = minSilenceMs;
    o.values.vad_min_speech_duration_ms = minSpeechMs;
    o.values.vad_threshold = threshold;
    o.setVadOrSeg(QStringLiteral("VAD"));
    return o;
}
