#pragma once

#include "models/Model.h"
#include "modes/Mode.h"

#include <optional>

// Which engine recognises a dictation: one per voice-model format.
enum class RecognizerKind {
    localWhisper, // whisper.cpp on this machine
    openAIUpload, // an OpenAI-compatible transcription upload
    deepgramBatch, // one Deepgram request after the recording
    deepgramLive, // the live socket's final results
};

// How the result is inserted.
struct PasteSettings {
    bool autoPaste = true;
    bool simulateKeypresses = false;
    bool restoreClipboard = false;
    double restoreClipboardDelaySeconds = 0;
};

// What one dictation does, taken once its mode is known (and again when the user chooses
// another mode while recording, and at the stop). Every step reads this, never the live
// mode store; nothing changes a plan after it was taken.
struct DictationPlan {
    Mode mode;
    std::optional<Model> voiceModel; // none: the mode names no known voice model
    QString voiceModelName; // its display name; empty when there is none
    QString inputDevice; // the chosen input device's identifier; empty: the default one
    std::optional<Model> languageModel; // none: no rewrite, or the mode names no known model
    RecognizerKind recognizer = RecognizerKind::localWhisper;
    bool fromFile = false;
    bool silenceRemoval = false;
    PasteSettings paste;

    bool usesLiveSocket() const { return recognizer == RecognizerKind::deepgramLive; }
    // The engine's own speakers (Deepgram) make the diarization step unneeded.
    bool runsDiarization() const
    {
        return mode.diarize && recognizer != RecognizerKind::deepgramLive
            && recognizer != RecognizerKind::deepgramBatch;
    }
    // Deepgram's model name: the voice-model id without its prefix.
    QString deepgramModelName() const;
};

// The recogniser for a voice model: a model that streams live gives the live socket in a
// live mode (never for a file, and only when the recording's socket opened), else one
// batch request when it is of Deepgram's format; an upload model the OpenAI-compatible upload;
// anything else is recognised on this machine.
RecognizerKind recognizerFor(const std::optional<Model>& voiceModel, bool realtimeOutput, bool fromFile,
                             bool liveSocketOpened = true);

// The plan from the mode and its models as they are now, and the stored settings.
// liveSocketOpened: at the stop, whether the recording's live socket was opened.
DictationPlan capturePlan(const Mode& mode, const std::optional<Model>& voiceModel,
                          const std::optional<Model>& languageModel, bool fromFile, bool liveSocketOpened = true);
