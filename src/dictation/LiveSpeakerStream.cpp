/*
 * Feeds a running recording to a streaming diarizer in slices and writes the speaker turns it
 * returns as lines. start() has the stream built in the background, and the timer then drives
 * runStep(). Each step takes the samples beyond the two read positions, processes them off the
 * main thread and writes the turns on return. The session number separates one start from the
 * next, and stepRunning_ keeps steps from overlapping.
 */
#include "dictation/LiveSpeakerStream.h"

#include "audio/SampleUtilities.h"
#include "core/Background.h"
#include "dictation/SpeakerTurns.h"

#include <algorithm>

LiveSpeakerStream::LiveSpeakerStream(RecorderPort* recorder, std::function<std::shared_ptr<DiarizationPort>()> diarizer,
                                     std::shared_ptr<SpeakerLineWriter> lines, QObject* parent)
    : QObject(parent)
    , recorder_(recorder)
    , diarizer_(std::move(diarizer))
    , lines_(lines ? std::move(lines) : std::make_shared<SpeakerLineWriter>())
{
    connect(&timer_, &QTimer::timeout, this, &LiveSpeakerStream::runStep);
}

void LiveSpeakerStream::start()
{
    // Stopping first also raises session_, so a stream still loading for an earlier start is
    // refused when it arrives.
    stop();
    const std::shared_ptr<DiarizationPort> diarizer = diarizer_ ? diarizer_() : nullptr;
    if (!diarizer)
        return;
    running_ = true;
    // The stream's models load off the main thread (an offline diarization may hold the
    // engine meanwhile); its first step takes the recording from its first sample.
    microphoneRead_ = 0;
    systemRead_ = 0;
    const quint64 session = session_;
    runInBackground<std::shared_ptr<LiveDiarizationPort>>(
        this, [diarizer] { return diarizer->makeLiveStream(); },
        [this, session](std::shared_ptr<LiveDiarizationPort> stream) {
            if (!stream || session != session_ || !running_)
                return;
            stream_ = std::move(stream);
            timer_.start(intervalMs);
        });
}

void LiveSpeakerStream::stop()
{
    ++session_;
    running_ = false;
    timer_.stop();
    stream_.reset(); // a step under way keeps its own reference
}

RecordingSamples LiveSpeakerStream::recentSamples()
{
    // Views of the new part only; a mix is made of the new part alone.
    const RecordingSamples mic = recorder_->microphoneFloatData();
    const RecordingSamples sys = recorder_->systemFloatData();
    auto since = [](const RecordingSamples& all, size_t& read) {
        const RecordingSamples recent = all.from(read);
        // The position never moves back, even if the buffer is shorter than before. With 160000
        // samples read and 240000 recorded, 80000 are new and the position becomes 240000.
        read = std::max(read, all.size());
        return recent;
    };
    const RecordingSamples newMic = since(mic, microphoneRead_);
    const RecordingSamples newSys = since(sys, systemRead_);
    return newSys.empty() ? newMic : RecordingSamples::adopt(mixSamples(newMic, newSys));
}

void LiveSpeakerStream::runStep()
{
    // A tick during a running step returns before the read positions move, so its audio is left
    // for a later step.
    if (!running_ || !stream_ || stepRunning_)
        return;
    RecordingSamples samples = recentSamples();
    if (samples.empty())
        return;
    stepRunning_ = true;
    std::shared_ptr<LiveDiarizationPort> stream = stream_;
    runInBackground<QList<SpeakerTurn>>(
        this, [stream, samples = std::move(samples)] { return stream->process(samples.span()); },
        [this](QList<SpeakerTurn> turns) {
            stepRunning_ = false;
            for (const SpeakerTurn& turn : turns)
                lines_->write(turn);
        });
}
