/*
 * Builds the plan's recogniser and gives it the speech, the words and the live text in one call.
 */
#include "dictation/RecognizeStep.h"

#include "dictation/Recognizer.h"

void RecognizeStep::run(const Engines& engines, Input input, std::function<bool()> alive,
                        std::function<void(std::function<void(std::optional<QString>)>)> readyLocal,
                        std::function<void(Result<Transcript, QString>)> done)
{
    const std::shared_ptr<Recognizer> recognizer = makeRecognizer(
        input.plan,
        RecognitionEngines{engines.local, engines.cloud, engines.models, engines.receiver, std::move(readyLocal)});
    // The recogniser is released when run() returns, perhaps before its answer arrives, so its
    // callbacks must hold copies and not this.
    recognizer->recognise(RecognitionInput{std::move(input.samples), std::move(input.words), std::move(input.liveText)},
                          std::move(alive), std::move(done));
}
