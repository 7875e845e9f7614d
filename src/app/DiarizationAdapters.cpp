/*
 * Adapts the diarization engine and the voice-activity detector to the dictation ports, turning
 * the engine's labelled segments into speaker turns. The start functions return null when a model
 * file is missing or creation fails, so callers can go on without the feature. Batch diarization
 * and the making of live streams share one lock, and a live stream holds a share of the engine it
 * came from.
 */
#include "app/DiarizationAdapters.h"

#include "core/Logging.h"
#include "diarization/Loftdiarize.h"
#include "diarization/LoftdiarizeOptions.h"
#include "diarization/SileroVAD.h"
#include "diarization/StreamingDiarizer.h"
#include "dictation/SpeakerTurns.h"
#include "models/Model.h"
#include "settings/AppFolders.h"

#include <QFileInfo>

namespace sayloft::app {

QList<SpeakerTurn> Diarizer::diarize(std::span<const float> samples)
{
    // Held until the segments are converted, so a second batch or the making of a stream waits for
    // this one to end.
    std::lock_guard lock(mutex_);
    QList<SpeakerTurn> turns;
    for (const LabeledSegment& s : engine_->diarize(samples.data(), samples.size()))
        turns.push_back(SpeakerTurn{s.start, s.end, s.speaker});
    return turns;
}

namespace {

// A streaming diarizer kept with the engine whose handle it was made from.
class LiveStream final : public LiveDiarizationPort {
public:
    LiveStream(std::shared_ptr<Loftdiarize> engine, std::unique_ptr<StreamingDiarizer> stream)
        : engine_(std::move(engine))
        , stream_(std::move(stream))
    {
    }
    ~LiveStream() override { stream_.reset(); } // before the engine
    QList<SpeakerTurn> process(std::span<const float> samples) override
    {
        QList<SpeakerTurn> turns;
        for (const LabeledSegment& s : stream_->process(samples.data(), samples.size()))
            turns.push_back(SpeakerTurn{s.start, s.end, s.speaker});
        return turns;
    }

private:
    // Shared ownership: the stream stays usable after the Diarizer that made it is gone.
    std::shared_ptr<Loftdiarize> engine_;
    std::unique_ptr<StreamingDiarizer> stream_;
};

} // namespace

std::shared_ptr<LiveDiarizationPort> Diarizer::makeLiveStream()
{
    std::lock_guard lock(mutex_);
    std::unique_ptr<StreamingDiarizer> stream = engine_->makeStreamingDiarizer(8, 5.0f, 0.5f);
    if (!stream)
        return nullptr;
    return std::make_shared<LiveStream>(engine_, std::move(stream));
}

std::shared_ptr<Diarizer> startDiarizationEngine()
{
    const QString vad = Model::vadV1().localPath(), seg = Model::segV1().localPath(), emb = Model::embV1().localPath();
    // Checked before the engine is constructed, so a missing model ends quietly with null instead
    // of the critical log entry below.
    for (const QString& path : {vad, seg, emb}) {
        if (!QFileInfo::exists(path))
            return nullptr;
    }
    try {
        // The constructor reports failure by throwing; the catch below turns a std::exception into
        // a null result.
        auto engine = std::make_shared<Loftdiarize>(LoftdiarizeOptions::startupConfig(vad, seg, emb, appFolderPath()));
        return std::make_shared<Diarizer>(std::move(engine));
    } catch (const std::exception& e) {
        qCCritical(lcApp).noquote() << "Error initializing Loftdiarize" << e.what();
        return nullptr;
    }
}

SilenceDetector::SilenceDetector(std::unique_ptr<SileroVAD> vad)
    : vad_(std::move(vad))
{
}

// Defined here because the header only declares SileroVAD, and unique_ptr needs the complete type
// to delete it.
SilenceDetector::~SilenceDetector() = default;

std::optional<std::vector<std::pair<size_t, size_t>>> SilenceDetector::speechRanges(std::span<const float> samples,
                                                                                    int paddingMs)
{
    // One lock covers both steps, so detection and padding for one recording are not interleaved
    // with another call.
    std::lock_guard lock(mutex_);
    const std::optional<std::vector<LoftdiarizeTimestamp>> regions
        = vad_->speechTimestamps(samples.data(), samples.size());
    if (!regions)
        return std::nullopt; // the detector failed: the caller keeps every sample
    // An empty list of regions is not a failure: it goes through here and yields a result, unlike
    // the nullopt above.
    return vad_->speechRanges(samples.size(), *regions, paddingMs);
}

std::shared_ptr<SilenceDetector> SilenceDetector::create()
{
    std::unique_ptr<SileroVAD> vad = SileroVAD::create(Model::vadV1().localPath(), 32, 1000, 300, 16000, 0.36f);
    if (!vad)
        return nullptr;
    return std::make_shared<SilenceDetector>(std::move(vad));
}

} // namespace sayloft::app
