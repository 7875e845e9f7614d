#pragma once

#include "dictation/DictationPorts.h"

#include <QObject>
#include <memory>

// The speaker step: the recognised words grouped by the diarization engine's turns, with
// recognised speaker profiles keeping their names.
class DiarizeStep {
public:
    // The engine runs off the main thread; done runs on receiver's thread.
    static void run(QObject* receiver, std::shared_ptr<DiarizationPort> diarizer, RecordingSamples samples,
                    Transcript transcript, std::function<void(Transcript, QList<RecordingSpeaker>)> done);
};
