#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

#include <QObject>
#include <functional>

class ModelManager;

// The recognition step: the plan's one recogniser (makeRecognizer), run over the speech.
// Ends in the transcript or an error text.
class RecognizeStep {
public:
    struct Engines {
        LocalRecognizerPort* local = nullptr;
        CloudRecognitionPort* cloud = nullptr;
        ModelManager* models = nullptr; // the custom models' keys
        QObject* receiver = nullptr; // where the keychain's answer is awaited
    };
    struct Input {
        DictationPlan plan;
        RecordingSamples samples;
        QStringList words; // vocabulary and names, the recogniser's prompt
        Transcript liveText; // the live socket's results (deepgramLive)
    };
    // readyLocal makes the local voice model ready and answers with an error text when
    // it cannot. Nothing runs on once alive() is false.
    static void run(const Engines& engines, Input input, std::function<bool()> alive,
                    std::function<void(std::function<void(std::optional<QString>)>)> readyLocal,
                    std::function<void(Result<Transcript, QString>)> done);
};
