/*
 * Turns a transcript into a language model's answer through a chain of callbacks. A model that
 * uses its own key first waits for the stored one, and a missing key ends the run there. The
 * prompt is then built and goes to the cloud chat or, wrapped in the model's template, to the
 * local model. Every callback checks alive() before it does anything else, so a discarded
 * dictation falls silent at whichever stage it has reached. The mode manager and the model port
 * are held by pointer and must outlive the run.
 */
#include "dictation/RewriteStep.h"

#include "core/Logging.h"
#include "dictation/StoredKeys.h"
#include "modes/ModeManager.h"
#include "modes/PromptAssembly.h"

namespace {

using Answer = RewriteStep::Answer;

// The prompt over the model that is ready to be asked (its key known).
void ask(ModeManager& modes, LanguageModelPort& models, RewriteStep::Input input, std::function<bool()> alive,
         std::function<void(const QString&)> partial, RewriteStep::Done done)
{
    LanguageModelPort* modelsPort = &models;
    // Read before input moves into the callback.
    const Mode mode = input.mode;
    const QString transcript = input.transcript, clipboard = input.clipboard, selection = input.selection;
    modes.buildPrompt(
        mode, mode.prompt, transcript, clipboard, selection,
        [modelsPort, input = std::move(input), alive, partial, done](const QString& prompt) {
            if (!alive())
                return;
            // The cloud answer comes with response tags; the local one without.
            const bool cut = input.model.isCloud();
            auto onChunk = [alive, partial, cut](const QString& text) {
                if (alive())
                    partial(cut ? prompts::extractResponseContent(text, prompts::ResponsePhase::streaming) : text);
            };
            auto onDone = [alive, done, prompt, cut](Result<QString, LanguageModelError> answer) {
                if (!alive())
                    return;
                if (!answer.ok()) {
                    done(Result<Answer, LanguageModelError>::failure(answer.error()));
                    return;
                }
                const QString raw = answer.value();
                const QString text = cut ? prompts::extractResponseContent(raw, prompts::ResponsePhase::final) : raw;
                // An answer that is empty once its tags are cut is only logged; it still reaches
                // done as a success, so the caller has to handle empty text.
                if (!raw.isEmpty() && text.isEmpty()) {
                    qCWarning(lcDictation).noquote() << "Result parsing resulted in empty message";
                    qCDebug(lcDictation).noquote() << QStringLiteral("Input: ") + raw;
                }
                // The prompt handed back is the one buildPrompt made; for a local model that is
                // the text before the template wraps it.
                done(Result<Answer, LanguageModelError>::success({text, prompt}));
            };
            if (cut) {
                modelsPort->completeCloud(input.model, input.mode.key == ModeManager::loftModeKey(), prompt,
                                          input.mode.promptExamples, input.transcript, onChunk, onDone);
                return;
            }
            // The local layout is that of the dictation's model.
            const QString wrapped
                = prompts::applyModelPromptTemplate(input.model, prompt, input.mode.promptExamples, input.transcript);
            modelsPort->completeLocal(wrapped, onChunk, onDone);
        });
}

} // namespace

void RewriteStep::run(ModeManager& modes, LanguageModelPort& models, Input input, std::function<bool()> alive,
                      std::function<void(const QString&)> partial, RewriteStep::Done done)
{
    // Without an own key to look up, or a manager to ask, the model is used as it came.
    if (!input.model.usesOwnKey() || !modes.modelManager()) {
        ask(modes, models, std::move(input), std::move(alive), std::move(partial), std::move(done));
        return;
    }
    // The plan's copy of a custom model may predate the keychain's answer.
    ModeManager* modesPtr = &modes;
    LanguageModelPort* modelsPort = &models;
    // A separate copy, because input moves into the callback in the same call.
    const Model model = input.model;
    // The mode manager is the context here, so the callback does not run once it is gone.
    withStoredKey(*modes.modelManager(), modesPtr, model,
                  [modesPtr, modelsPort, input = std::move(input), alive, partial, done](const Model& keyed) mutable {
                      if (!alive())
                          return;
                      if (ownKey(keyed).isEmpty()) {
                          done(Result<Answer, LanguageModelError>::failure(
                              {LanguageModelError::Kind::missingKey, missingKeyMessage(keyed.name)}));
                          return;
                      }
                      // From here on the keyed copy replaces the plan's, so the cloud call carries
                      // the stored key.
                      input.model = keyed;
                      ask(*modesPtr, *modelsPort, std::move(input), alive, partial, done);
                  });
}

QString RewriteStep::missingKeyMessage(const QString& modelName)
{
    return QStringLiteral("The language model %1 has no API key").arg(modelName);
}

QString RewriteStep::failureTitle(LanguageModelError::Kind kind)
{
    return kind == LanguageModelError::Kind::missingKey ? QStringLiteral("Could not process the transcription")
                                                        : QStringLiteral("The language model did not answer");
}
