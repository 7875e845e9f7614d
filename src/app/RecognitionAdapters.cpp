/*
 * Joins the dictation's recognition ports to three kinds of engine: a whisper model run on this
 * machine, cloud requests for recorded samples, and a socket fed with samples piece by piece. The
 * local recogniser keeps its context from load() to release() and transcribes through
 * ComputeThread, with the result queued back to its own thread. The cloud and socket classes keep
 * no results; they translate, turning engine errors into plain texts and lists into the type the
 * port expects.
 */
#include "app/RecognitionAdapters.h"

#include "engines/CloudTranscription.h"
#include "engines/ComputeThread.h"
#include "engines/DeepgramTranscription.h"
#include "engines/ServiceAccount.h"
#include "engines/WebSocketManager.h"
#include "engines/WhisperContext.h"

#include <QPointer>

namespace sayloft::app {

void WhisperRecognizer::load(const QString& modelPath, std::function<void(bool)> done)
{
    QPointer<WhisperRecognizer> self(this);
    WhisperContext::createContextAsync(modelPath, this, [self, done](std::shared_ptr<WhisperContext> context) {
        // When the recogniser is gone by the time the model is ready, the context is dropped and
        // done does not run.
        if (!self)
            return;
        const bool ok = bool(context);
        // A failed load leaves the context loaded before in place, so hasContext() can be true
        // after done(false).
        if (ok)
            self->context_ = std::move(context);
        done(ok);
    });
}

void WhisperRecognizer::release()
{
    // This gives up the recogniser's own reference; a transcription under way holds another, and
    // the model stays in memory until that one ends.
    context_.reset();
}

// A context must be loaded first, which hasContext() tells. The arguments are captured by value,
// so the caller's own need not outlive the call.
void WhisperRecognizer::transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language,
                                   bool translate, bool wordLevel, std::function<void(Transcript)> done)
{
    std::shared_ptr<WhisperContext> context = context_; // kept alive while it runs
    QPointer<WhisperRecognizer> self(this);
    ComputeThread::run([self, context, samples, prompt, language, translate, wordLevel, done] {
        context->fullTranscribe(samples.span(), prompt, language, translate, wordLevel);
        // Reads back what fullTranscribe() left in the context, so it has to follow it, with the
        // same wordLevel.
        const WhisperTranscription result = context->getTranscription(wordLevel);
        Transcript t{result.text, {}};
        // The text and the times of a segment are carried over into the dictation's own type.
        for (const WhisperSegment& s : result.segments) {
            Segment r;
            r.text = s.text;
            r.start = s.start;
            r.end = s.end;
            t.segments.push_back(r);
        }
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [done, t] { done(t); }, Qt::QueuedConnection);
    });
}

// --- cloud recognition

void CloudRecognition::shortlivedKey(std::function<void(Result<QString, QString>)> done)
{
    // The port knows errors as texts, so the typed error is reduced to its description here, as in
    // the two requests below.
    account_.getDeepgramShortlivedKey([done](const Result<QString, DeepgramError>& key) {
        if (key.ok())
            done(Result<QString, QString>::success(key.value()));
        else
            done(Result<QString, QString>::failure(key.error().description()));
    });
}

void CloudRecognition::deepgramBatch(const RecordingSamples& samples, const QString& language, bool diarize,
                                     const QString& model, const QStringList& keywords, const QString& key,
                                     std::function<void(Result<Transcript, QString>)> done)
{
    // The key comes from the caller; this request does not fetch one itself.
    deepgram_.transcribeWithDeepgram(samples.span(), language, diarize, model, keywords, key,
                                     [done](const DeepgramTranscription::Result& result) {
                                         if (result.ok())
                                             done(Result<Transcript, QString>::success(result.value()));
                                         else
                                             done(Result<Transcript, QString>::failure(result.error().description()));
                                     });
}

void CloudRecognition::openAIUpload(const RecordingSamples& samples, const QString& modelID, const QString& language,
                                    bool diarize, const QString& apiKey, const QStringList& keywords,
                                    std::function<void(Result<Transcript, QString>)> done)
{
    // A span does not keep its samples alive, so their owner goes along with it for the upload to
    // hold.
    upload_.transcribeWithGroq(samples.span(), samples.owner(), modelID, language, diarize, apiKey, keywords,
                               [done](const CloudTranscription::Result& result) {
                                   if (result.ok())
                                       done(Result<Transcript, QString>::success(result.value()));
                                   else
                                       done(Result<Transcript, QString>::failure(result.error().description()));
                               });
}

// --- live socket

void LiveSocket::connect(const QString& key, const QString& language, const QStringList& keywords, bool diarize,
                         int speakerOffset, int channels)
{
    socket_.connect(key, language, keywords, diarize, speakerOffset, channels);
}

void LiveSocket::send(const std::vector<float>& samples)
{
    // The span views the caller's vector without a copy, and that vector is certain to exist just
    // for the length of this call.
    socket_.send(std::span<const float>(samples));
}

void LiveSocket::setUpdateHandler(UpdateHandler handler)
{
    // The handler must not be empty: wrapped in a lambda, an empty one would look set to the
    // socket and throw when called.
    socket_.setUpdateHandler([handler](const QString& text, const std::vector<Segment>& segments, bool isFinal) {
        // The socket delivers a std::vector and the port takes a QList, so the segments are copied
        // at each update.
        handler(text, QList<Segment>(segments.begin(), segments.end()), isFinal);
    });
}

void LiveSocket::closeSession(std::function<void()> finished)
{
    socket_.closeSession(std::move(finished));
}

} // namespace sayloft::app
