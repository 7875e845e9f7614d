#pragma once

#include "dictation/DiarizationPorts.h"
#include "dictation/RecorderPort.h"
#include "dictation/SpeakerLines.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

// The speaker stream of a live recording whose text does not come from a live socket:
// every interval the audio recorded since the last pass (the microphone mixed with the
// system audio) goes to the diarization engine's streaming diarizer, and the turns it
// finds are written as lines. Main thread; the stream works off it.
class LiveSpeakerStream : public QObject {
    Q_OBJECT
public:
    LiveSpeakerStream(RecorderPort* recorder, std::function<std::shared_ptr<DiarizationPort>()> diarizer,
                      std::shared_ptr<SpeakerLineWriter> lines, QObject* parent = nullptr);

    // Starts the stream of the recording under way (nothing without a diarization engine);
    // its models load off the main thread, and its first pass takes everything recorded
    // since the recording's first sample.
    void start();
    void stop();

    int intervalMs = 10000;

private:
    void runStep();
    RecordingSamples recentSamples();

    RecorderPort* recorder_;
    std::function<std::shared_ptr<DiarizationPort>()> diarizer_;
    std::shared_ptr<SpeakerLineWriter> lines_;
    QTimer timer_;
    std::shared_ptr<LiveDiarizationPort> stream_;
    quint64 session_ = 0; // the latest start; a stream made for an earlier one is dropped
    bool running_ = false;
    bool stepRunning_ = false;
    size_t microphoneRead_ = 0, systemRead_ = 0;
};
