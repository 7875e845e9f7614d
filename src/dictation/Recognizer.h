#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

#include <QObject>
#include <functional>
#include <memory>

class ModelManager;
class VoiceModelKeeper;

// What a dictation's speech is recognised from.
struct RecognitionInput {
    RecordingSamples samples; // stays valid until done ran
    QStringList words; // vocabulary and names: the keywords, or the local prompt
    Transcript liveText; // the live socket's results of the recording
};

// The engines a recogniser may use; none is owned.
struct RecognitionEngines {
    VoiceModelKeeper* voiceModels = nullptr; // the local voice model and its recogniser
    CloudRecognitionPort* cloud = nullptr;
    ModelManager* models = nullptr; // the custom models' keys
    QObject* receiver = nullptr; // where the keychain's answer is awaited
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

// The recogniser of the plan, made once per dictation. The local one recognises with the
// plan's voice model (the default one when the mode names no known model), loaded first
// when it is not.
std::shared_ptr<Recognizer> makeRecognizer(const DictationPlan& plan, RecognitionEngines engines);
