#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

#include <QObject>
#include <functional>
#include <memory>

class ModelManager;

// What a dictation's speech is recognised from.
struct RecognitionInput {
    RecordingSamples samples; // stays valid until done ran
    QStringList words; // vocabulary and names: the keywords, or the local prompt
    Transcript liveText; // the live socket's results of the recording
};

// The engines a recogniser may use; none is owned.
struct RecognitionEngines {
    LocalRecognizerPort* local = nullptr;
    CloudRecognitionPort* cloud = nullptr;
    ModelManager* models = nullptr; // the custom models' keys
    QObject* receiver = nullptr; // where the keychain's answer is awaited
    // Makes the local voice model ready; answers with an error text when it cannot.
    std::function<void(std::function<void(std::optional<QString>)>)> readyLocal;
};

// One way of recognising: whisper.cpp on this machine, the OpenAI-compatible upload,
// one Deepgram request after the recording, or the live socket's final results. done
// runs once, with the transcript or an error text; nothing runs once alive() is false.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual void recognise(RecognitionInput input, std::function<bool()> alive,
                           std::function<void(Result<Transcript, QString>)> done)
        = 0;
};

// The recogniser of the plan, made once per dictation.
std::shared_ptr<Recognizer> makeRecognizer(const DictationPlan& plan, RecognitionEngines engines);
