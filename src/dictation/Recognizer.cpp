/*
 * Turns a plan into one of four recognisers, which share a single interface and report through
 * done. Three of them first wait for something, a loaded model, a stored key or a short-lived key,
 * then ask alive() and only then start the recognition; the fourth already has its text. Their
 * callbacks capture copies of the mode, the input and the engine pointers instead of this, so a
 * recogniser may be destroyed while its request is under way. The engines themselves must stay
 * alive that long.
 */
#include "dictation/Recognizer.h"

#include "core/Logging.h"
#include "dictation/StoredKeys.h"
#include "dictation/VoiceModelKeeper.h"
#include "models/ModelManager.h"

#include <QPointer>

namespace {

using Done = std::function<void(Result<Transcript, QString>)>;

// Has the keeper make the voice model ready, then transcribes with the keeper's recogniser. A
// loading error goes to done as a failure and nothing is transcribed.
class LocalWhisperRecognizer final : public Recognizer {
public:
    LocalWhisperRecognizer(Mode mode, Model model, RecognitionEngines engines)
        : mode_(std::move(mode))
        , model_(std::move(model))
        , engines_(std::move(engines))
    {
    }
    void recognise(RecognitionInput input, std::function<bool()> alive, Done done) override
    {
        // The guarded pointer is tested again in both callbacks, because the keeper may be
        // destroyed while the model loads or the transcription runs.
        QPointer<VoiceModelKeeper> keeper(engines_.voiceModels);
        keeper->ready(model_,
                      [keeper, mode = mode_, input = std::move(input), alive, done](std::optional<QString> error) {
                          if (!alive())
                              return;
                          if (error) {
                              done(Result<Transcript, QString>::failure(*error));
                              return;
                          }
                          // Separating speakers needs the times of single words, so diarize
                          // selects word level; otherwise whole segments are enough.
                          const bool wordLevel = mode.diarize;
                          qCDebug(lcDictation).noquote()
                              << (QStringLiteral("Starting transcribe of %1 with mode %2, using engine ggml, %3")
                                      .arg(input.samples.size())
                                      .arg(mode.name,
                                           wordLevel ? QStringLiteral("word level") : QStringLiteral("segment level")));
                          // The vocabulary goes in as one text: the words Anna and Qt become
                          // "Anna, Qt".
                          const QString prompt = input.words.join(QStringLiteral(", "));
                          qCDebug(lcDictation).noquote() << QStringLiteral("Using prompt string ") + prompt;
                          LocalRecognizerPort* local = keeper ? keeper->recognizer() : nullptr;
                          // Being ready does not settle that a context is there at this moment.
                          // Without one the dictation ends in an empty transcript, which the
                          // caller sees as a success and not as an error.
                          if (!local || !local->hasContext()) {
                              done(Result<Transcript, QString>::success(Transcript{}));
                              return;
                          }
                          local->transcribe(input.samples, prompt, mode.language, mode.translateToEnglish, wordLevel,
                                            [keeper, done](Transcript t) {
                                                if (keeper)
                                                    keeper->scheduleUnload(); // kept for the next dictation meanwhile
                                                done(Result<Transcript, QString>::success(std::move(t)));
                                            });
                      });
    }

private:
    Mode mode_;
    Model model_;
    RecognitionEngines engines_;
};

// Fetches the model's stored key first, then makes one upload request with the mode's language and
// speaker setting.
class UploadRecognizer final : public Recognizer {
public:
    UploadRecognizer(Mode mode, Model model, RecognitionEngines engines)
        : mode_(std::move(mode))
        , model_(std::move(model))
        , engines_(std::move(engines))
    {
    }
    void recognise(RecognitionInput input, std::function<bool()> alive, Done done) override
    {
        CloudRecognitionPort* cloud = engines_.cloud;
        withStoredKey(*engines_.models, engines_.receiver, model_,
                      [cloud, mode = mode_, input = std::move(input), alive, done](const Model& model) {
                          if (!alive())
                              return;
                          // The key is read from the model handed to the callback, not from
                          // model_, which was passed in before the key was looked up.
                          const QString key = ownKey(model);
                          // An empty key ends the step with an error that names the model, so no
                          // upload is started without one.
                          if (key.isEmpty()) {
                              done(Result<Transcript, QString>::failure(
                                  QStringLiteral("No API key is stored for the voice model %1").arg(model.name)));
                              return;
                          }
                          cloud->openAIUpload(input.samples, model.modelID.value_or(QString()), mode.language,
                                              mode.diarize, key, input.words, done);
                      });
    }

private:
    Mode mode_;
    Model model_;
    RecognitionEngines engines_;
};

// Two requests in a row: a fresh short-lived key, then the whole recording with that key. A key
// error is passed on unchanged, and the batch request is not made.
class DeepgramBatchRecognizer final : public Recognizer {
public:
    DeepgramBatchRecognizer(Mode mode, QString modelName, CloudRecognitionPort* cloud)
        : mode_(std::move(mode))
        , modelName_(std::move(modelName))
        , cloud_(cloud)
    {
    }
    void recognise(RecognitionInput input, std::function<bool()> alive, Done done) override
    {
        CloudRecognitionPort* cloud = cloud_;
        cloud->shortlivedKey([cloud, mode = mode_, model = modelName_, input = std::move(input), alive,
                              done](Result<QString, QString> key) {
            if (!alive())
                return;
            if (!key.ok()) {
                done(Result<Transcript, QString>::failure(key.error()));
                return;
            }
            cloud->deepgramBatch(input.samples, mode.language, mode.diarize, model, input.words, key.value(), done);
        });
    }

private:
    Mode mode_;
    QString modelName_;
    CloudRecognitionPort* cloud_;
};

// The text came over the live socket while recording: no request at the stop.
class DeepgramLiveRecognizer final : public Recognizer {
public:
    void recognise(RecognitionInput input, std::function<bool()>, Done done) override
    {
        // done runs before recognise() returns, unlike in the recognisers that wait for an answer.
        done(Result<Transcript, QString>::success(std::move(input.liveText)));
    }
};

} // namespace

// Cases that break out of the switch end at the local recogniser below, so a plan always gets one.
// For example, openAIUpload without a voiceModel is recognised locally with Model::small().
std::shared_ptr<Recognizer> makeRecognizer(const DictationPlan& plan, RecognitionEngines engines)
{
    switch (plan.recognizer) {
    case RecognizerKind::deepgramLive: return std::make_shared<DeepgramLiveRecognizer>();
    case RecognizerKind::deepgramBatch:
        return std::make_shared<DeepgramBatchRecognizer>(plan.mode, plan.deepgramModelName(), engines.cloud);
    case RecognizerKind::openAIUpload:
        // The optional is tested before it is dereferenced; the recogniser keeps its own copy of
        // the model.
        if (plan.voiceModel)
            return std::make_shared<UploadRecognizer>(plan.mode, *plan.voiceModel, std::move(engines));
        break; // an upload is chosen only for a known model
    case RecognizerKind::localWhisper: break;
    }
    return std::make_shared<LocalWhisperRecognizer>(plan.mode, plan.voiceModel.value_or(Model::small()),
                                                    std::move(engines));
}
