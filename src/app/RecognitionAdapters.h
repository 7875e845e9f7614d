/*
 * Lets the dictation reach its recognisers through abstract ports, without the engines' own types
 * showing in the calls. One adapter holds state, a shared whisper context, while the other two
 * borrow the engines given to their constructors. Transcripts come back through callbacks, or
 * through the update handler for the live socket.
 */
#pragma once

// The recognition ports: whisper.cpp, the cloud requests and the live sockets.

#include "dictation/DictationPorts.h"
#include <QObject>
#include <memory>

// Declared by name alone, which is enough for references and a shared pointer; the engine headers
// are needed in the source file.
class CloudTranscription;
class DeepgramTranscription;
class ServiceAccount;
class WebSocketManager;
class WhisperContext;

namespace sayloft::app {

// A QObject so that it can be guarded by a QPointer while a load or a transcription runs, and so
// that results can be queued to its thread.
class WhisperRecognizer final : public QObject, public LocalRecognizerPort {
public:
    // A successful load replaces the context held before; a failed one leaves it.
    void load(const QString& modelPath, std::function<void(bool)> done) override;
    void release() override;
    // To be asked before transcribe(), which needs a context.
    bool hasContext() const override { return bool(context_); }
    void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language, bool translate,
                    bool wordLevel, std::function<void(Transcript)> done) override;

private:
    // Shared with each running transcription, so that release() or a new load cannot free the
    // model under it.
    std::shared_ptr<WhisperContext> context_;
};

// Failures reach the caller as texts in the Result, not as exceptions or engine error types.
class CloudRecognition final : public CloudRecognitionPort {
public:
    CloudRecognition(ServiceAccount& account, DeepgramTranscription& deepgram, CloudTranscription& upload)
        : account_(account)
        , deepgram_(deepgram)
        , upload_(upload)
    {
    }
    void shortlivedKey(std::function<void(Result<QString, QString>)> done) override;
    void deepgramBatch(const RecordingSamples& samples, const QString& language, bool diarize, const QString& model,
                       const QStringList& keywords, const QString& key,
                       std::function<void(Result<Transcript, QString>)> done) override;
    void openAIUpload(const RecordingSamples& samples, const QString& modelID, const QString& language, bool diarize,
                      const QString& apiKey, const QStringList& keywords,
                      std::function<void(Result<Transcript, QString>)> done) override;

private:
    // The three engines are borrowed and must outlive this object.
    ServiceAccount& account_;
    DeepgramTranscription& deepgram_;
    CloudTranscription& upload_;
};

// Passes calls on to one borrowed socket manager, which must outlive it; the state of a session is
// not kept here.
class LiveSocket final : public LiveSocketPort {
public:
    explicit LiveSocket(WebSocketManager& socket)
        : socket_(socket)
    {
    }
    void connect(const QString& key, const QString& language, const QStringList& keywords, bool diarize,
                 int speakerOffset, int channels) override;
    void send(const std::vector<float>& samples) override;
    void setUpdateHandler(UpdateHandler handler) override;
    void closeSession(std::function<void()> finished) override;

private:
    WebSocketManager& socket_;
};

} // namespace sayloft::app
