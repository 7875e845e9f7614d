#include "dictation/RecognizeStep.h"

#include "core/Logging.h"
#include "models/ModelManager.h"

void RecognizeStep::run(const Engines& engines, Input input, std::function<bool()> alive,
                        std::function<void(std::function<void(std::optional<QString>)>)> readyLocal,
                        std::function<void(PortResult<Transcript>)> done)
{
    const DictationPlan& plan = input.plan;
    switch (plan.recognizer) {
    case RecognizerKind::deepgramLive: done(PortResult<Transcript>::success(std::move(input.liveText))); return;
    case RecognizerKind::deepgramBatch:
        engines.cloud->shortlivedKey([engines, input, alive, done](PortResult<QString> key) {
            if (!alive())
                return;
            if (!key.ok()) {
                done(PortResult<Transcript>::failure(key.error));
                return;
            }
            const Mode& mode = input.plan.mode;
            engines.cloud->deepgramBatch(input.samples, mode.language, mode.diarize, input.plan.deepgramModelName(),
                                         input.words, *key.value, done);
        });
        return;
    case RecognizerKind::openAIUpload:
        // The key comes from the keychain, which answers some time after launch.
        engines.models->whenKeysRead(engines.receiver, [engines, input, alive, done] {
            if (!alive())
                return;
            Model model = *input.plan.voiceModel;
            if (const std::optional<Model> now = engines.models->voiceModel(model.id))
                model.APIKey = now->APIKey; // the key read meanwhile
            const QString key = model.APIKey.value_or(QString()).trimmed();
            if (key.isEmpty()) {
                done(PortResult<Transcript>::failure(
                    QStringLiteral("No API key is stored for the voice model %1").arg(model.name)));
                return;
            }
            const Mode& mode = input.plan.mode;
            engines.cloud->openAIUpload(input.samples, model.modelID.value_or(QString()), mode.language, mode.diarize,
                                        key, input.words, done);
        });
        return;
    case RecognizerKind::localWhisper: break;
    }
    readyLocal(
        [engines, input, alive, done](std::optional<QString> error) {
            if (!alive())
                return;
            if (error) {
                done(PortResult<Transcript>::failure(*error));
                return;
            }
            const Mode& mode = input.plan.mode;
            const bool wordLevel = mode.diarize;
            qCDebug(lcDictation).noquote()
                << (QStringLiteral("Starting transcribe of %1 with mode %2, using engine ggml, %3")
                        .arg(input.samples.size())
                        .arg(mode.name, wordLevel ? QStringLiteral("word level") : QStringLiteral("segment level")));
            const QString prompt = input.words.join(QStringLiteral(", "));
            qCDebug(lcDictation).noquote() << QStringLiteral("Using prompt string ") + prompt;
            if (!engines.local->hasContext()) {
                done(PortResult<Transcript>::success(Transcript{}));
                return;
            }
            engines.local->transcribe(input.samples, prompt, mode.language, mode.translateToEnglish, wordLevel,
                                      [done](Transcript t) { done(PortResult<Transcript>::success(std::move(t))); });
        });
}
