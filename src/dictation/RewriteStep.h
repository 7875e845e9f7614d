#pragma once

#include "dictation/DictationPorts.h"

#include <functional>

class ModeManager;

// The language-model step: the mode's prompt over the transcript (and the captured
// clipboard and selection), sent to the cloud chat or the local model. Ends in the
// answer or a typed error.
class RewriteStep {
public:
    struct Input {
        Mode mode;
        Model model;
        QString transcript;
        QString clipboard;
        QString selection;
    };
    struct Answer {
        QString text; // the answer between its response tags
        QString prompt; // the prompt sent
    };
    using Done = std::function<void(Result<Answer, LanguageModelError>)>;
    // partial gets the answer so far; done gets the whole answer or the error. Neither
    // runs once alive() is false (the dictation was discarded).
    static void run(ModeManager& modes, LanguageModelPort& models, Input input, std::function<bool()> alive,
                    std::function<void(const QString&)> partial, Done done);
    // The alert's title for a rewrite that failed: a missing key stops it before anything
    // is sent, so it is not told as a model that did not answer.
    static QString failureTitle(LanguageModelError::Kind kind);
    static QString missingKeyMessage(const QString& modelName);
};
