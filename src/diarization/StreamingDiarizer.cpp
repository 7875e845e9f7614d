/*
 * Feeds audio to one library stream and returns its labelled segments. Pushing, flushing and
 * saving a speaker take the same mutex, so the stream sees one of these calls at a time.
 */
#include "diarization/StreamingDiarizer.h"

#include "core/Logging.h"

#include <limits>

StreamingDiarizer::StreamingDiarizer(LoftdiarizeHandle* loftdiarizeHandle, LoftdiarizeStreamHandle* handle)
    : loftdiarizeHandle_(loftdiarizeHandle)
    , handle_(handle)
{
}

// Frees the stream but not the diarizer handle, which is only borrowed. The mutex is not taken, so
// no other call may still be running.
StreamingDiarizer::~StreamingDiarizer()
{
    loftdiarize_stream_destroy(handle_);
}

// Called with the mutex held, so no other call on this stream can replace the last error before it
// is logged. A null array means failure.
std::vector<LabeledSegment> StreamingDiarizer::copyOut(LoftdiarizeLabeledStamp* stamps, int32_t count, const char* what)
{
    if (!stamps) {
        qCCritical(lcDiarization).noquote() << what << "failed:" << loftdiarize_last_error();
        return {};
    }
    return takeStamps(stamps, count);
}

std::vector<LabeledSegment> StreamingDiarizer::process(const float* samples, size_t sampleCount)
{
    std::lock_guard lock(mutex_);
    // The library counts samples in 32 bits; a count above 2147483647 would not survive the cast
    // below.
    if (sampleCount > size_t(std::numeric_limits<int32_t>::max())) {
        qCCritical(lcDiarization).noquote() << "Live diarization failed: too many samples in one push";
        return {};
    }
    int32_t count = 0;
    LoftdiarizeLabeledStamp* stamps
        = loftdiarize_stream_push(loftdiarizeHandle_, handle_, samples, int32_t(sampleCount), &count);
    return copyOut(stamps, count, "Live diarization");
}

std::vector<LabeledSegment> StreamingDiarizer::flush()
{
    std::lock_guard lock(mutex_);
    int32_t count = 0;
    LoftdiarizeLabeledStamp* stamps = loftdiarize_stream_flush(loftdiarizeHandle_, handle_, &count);
    return copyOut(stamps, count, "Flushing the live diarization");
}

bool StreamingDiarizer::saveSpeaker(int32_t cluster, const QString& name)
{
    std::lock_guard lock(mutex_);
    // The temporary UTF-8 copy lives until the call returns, which keeps the pointer valid.
    if (loftdiarize_stream_save_speaker(handle_, cluster, name.toUtf8().constData()) == 1)
        return true;
    qCCritical(lcDiarization).noquote() << "Saving the live speaker failed:" << loftdiarize_last_error();
    return false;
}
