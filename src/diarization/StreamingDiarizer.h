#pragma once

#include "diarization/Loftdiarize.h"

#include <mutex>
#include <span>
#include <vector>

// Owns one stream handle; the diarizer handle it was made from must outlive it.
class StreamingDiarizer {
public:
    StreamingDiarizer(LoftdiarizeHandle* loftdiarizeHandle, LoftdiarizeStreamHandle* handle);
    ~StreamingDiarizer();
    StreamingDiarizer(const StreamingDiarizer&) = delete;
    StreamingDiarizer& operator=(const StreamingDiarizer&) = delete;

    // The stream's whole time line so far; empty (with a log line) when the library fails.
    std::vector<LabeledSegment> process(const std::vector<float>& samples)
    {
        return process(samples.data(), samples.size());
    }
    std::vector<LabeledSegment> process(const float* samples, size_t sampleCount);
    std::vector<LabeledSegment> flush();
    bool saveSpeaker(int32_t cluster, const QString& name);

private:
    std::vector<LabeledSegment> copyOut(LoftdiarizeLabeledStamp* stamps, int32_t count, const char* what);

    LoftdiarizeHandle* loftdiarizeHandle_;
    LoftdiarizeStreamHandle* handle_;
    std::mutex mutex_;
};
