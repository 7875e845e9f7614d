#include "dictation/RewriteStep.h"

#include "core/Logging.h"

void RewriteStep::run(ModesPort& modes, LanguageModelPort& models, Input input, std::function<bool()> alive,
                      std::function<void(const QString&)> partial, std::function<void(PortResult<Answer>)> done)
{
    ModesPort* modesPort = &modes;
    LanguageModelPort* modelsPort = &models;
    // Read before input moves into the callback.
    const QString modePrompt = input.mode.prompt, transcript = input.transcript, clipboard = input.clipboard,
                  selection = input.selection;
    modes.buildPrompt(modePrompt, transcript, clipboard, selection,
                      [modesPort, modelsPort, input = std::move(input), alive, partial, done](QString prompt) {
                          if (!alive())
                              return;
                          // The cloud answer comes with response tags; the local one without.
                          const bool cut = input.model.isCloud();
                          auto onChunk = [modesPort, alive, partial, cut](const QString& text) {
                              if (alive())
                                  partial(cut ? modesPort->extractResponseContent(text, true) : text);
                          };
                          auto onDone = [modesPort, alive, done, prompt, cut](PortResult<QString> answer) {
                              if (!alive())
                                  return;
                              if (!answer.ok()) {
                                  done(PortResult<Answer>::failure(answer.error));
                                  return;
                              }
                              const QString raw = *answer.value;
                              const QString text = cut ? modesPort->extractResponseContent(raw, false) : raw;
                              if (!raw.isEmpty() && text.isEmpty()) {
                                  qCWarning(lcDictation).noquote() << "Result parsing resulted in empty message";
                                  qCDebug(lcDictation).noquote() << QStringLiteral("Input: ") + raw;
                              }
                              done(PortResult<Answer>::success({text, prompt}));
                          };
                          if (cut) {
                              modelsPort->completeCloud(input.model, prompt, input.mode.promptExamples,
                                                        input.transcript, onChunk, onDone);
                          } else {
                              const QString wrapped = modesPort->applyModelPromptTemplate(
                                  input.model, prompt, input.mode.promptExamples, input.transcript);
                              modelsPort->completeLocal(wrapped, onChunk, onDone);
                          }
                      });
}
